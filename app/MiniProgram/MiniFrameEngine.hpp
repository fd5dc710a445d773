#pragma once
#include <memory>
#include <string>

#include "app/WebView/WebEngine.hpp"
#include "platform/web/BrowserFrame.hpp"

namespace zuno {

class MiniBridge;

// The page of a running program in the browser: its sandboxed frame, whose requests go to the
// bridge and whose answers go down to the frame as the receiver's argument.
class MiniFrameEngine final : public WebEngine, public std::enable_shared_from_this<MiniFrameEngine> {
public:
    static constexpr const char* viewIdentifier = "MiniProgramWebView";

    // Shows `src` in the frame and hands its requests to `bridge`, which answers through this page.
    static std::shared_ptr<MiniFrameEngine> open(std::shared_ptr<ui::DeviceChannel> channel, std::string src, std::string title,
                                                 std::shared_ptr<MiniBridge> bridge);

    void evaluateJavaScript(const std::string& script) override;

private:
    MiniFrameEngine() = default;
    std::unique_ptr<web::BrowserFrame> frame_;
};

} // namespace zuno
