#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/MiniProgram/MiniOriginAnswer.hpp"
#include "app/WebView/WebEngine.hpp"
#include "app/WebView/ZunoWebView.hpp"
#include "platform/ui/FrameOrigin.hpp"

namespace zuno {

namespace web {
class BrowserFrame;
} // namespace web

// The page a ZunoWebView made: its frame laid over the view `viewIdentifier`, the program's
// files mounted on the frame origin while it lives, the bridge's messages both ways, and the
// page's navigations put to the coordinator. Everything ends with this object. Main executor only.
class ZunoWebPage final : public WebEngine, public std::enable_shared_from_this<ZunoWebPage> {
public:
    static constexpr const char* viewIdentifier = "ZunoWebView";

    ~ZunoWebPage() override;

    // Only the bridge's own answers go down, and as data: the frame runs no text of ours.
    void evaluateJavaScript(const std::string& script) override;

    const std::string& title() const { return title_; }
    // The address the frame was given first; empty when the page loads nothing.
    const std::string& firstAddress() const { return firstAddress_; }
    // The program's site on the frame origin, when the page serves one.
    const MiniOriginSite* site() const { return site_.get(); }
    const ZunoWebView::Coordinator& coordinator() const { return coordinator_; }

    // The address the configuration knows for an address of the frame: the program's own files
    // as "zuno-mini://<app id>/<path>", anything else as it is.
    std::string configAddress(std::string_view frameAddress) const;
    // The page asked to go to `frameAddress`: allowed, the frame is told to go there (a program
    // file that cannot be served is reported as a failed load); cancelled, the page stays.
    void navigationRequested(const std::string& frameAddress);

private:
    friend class ZunoWebView;
    explicit ZunoWebPage(ZunoWebView::Coordinator coordinator);
    // A program file the frame would load that the package cannot serve.
    void checkServed(std::string_view frameAddress) const;
    void post(const std::string& key, std::string value);

    ZunoWebView::Coordinator coordinator_;
    std::shared_ptr<MiniSchemeHandler> files_;
    std::shared_ptr<MiniOriginSite> site_;
    ui::FrameOrigin::Mount mount_;
    std::unique_ptr<web::BrowserFrame> frame_;
    std::string title_;
    std::string firstAddress_;
};

} // namespace zuno
