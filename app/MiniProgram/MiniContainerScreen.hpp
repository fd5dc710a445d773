#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "app/MiniProgram/MiniProgramStore.hpp"
#include "app/MiniProgram/MiniToastCenter.hpp"
#include "app/WebView/ZunoWebView.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The screen a program runs in: the title bar with its close button, the sandbox banner while
// the store shows it, and the program's page. Without an active program it shows the store's
// error, or a spinner. It observes the discovery screen's store and owns nothing of it.
class MiniContainerScreen : public ui::Component {
public:
    static constexpr const char* identifier = "MiniContainerScreen";
    static constexpr const char* bannerIdentifier = "MiniSandboxBanner";
    static constexpr const char* bannerText = "已开启沙箱隔离，您的密钥不会被该小程序访问";

    // How the page is opened once the screen appears; tests hand in their own.
    using PageOpener = std::function<std::shared_ptr<void>(MiniProgramStore&)>;

    explicit MiniContainerScreen(std::shared_ptr<MiniProgramStore> store, PageOpener openPage = browserPage(),
                                 std::shared_ptr<MiniToastCenter> toasts = MiniToastCenter::shared());
    ~MiniContainerScreen() override;
    ui::View body() override;

    // The program's web view in the browser page, over the web host's frame origin.
    static PageOpener browserPage();
    // The web view the store's active program is shown in: its manifest, package path, bridge and
    // scheme handler as the store holds them; none without an active program.
    static std::optional<ZunoWebView> webView(const MiniProgramStore& store);

private:
    void close();
    void appeared();
    void disappeared();

    std::shared_ptr<MiniProgramStore> store_;
    PageOpener openPage_;
    std::shared_ptr<MiniToastCenter> toasts_;
    // The page, opened once when first shown (later bridges do not reach it, as for any web view).
    std::shared_ptr<void> page_;
    bool presenting_ = false;
};

} // namespace zuno
