#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/App/AppBundle.hpp"
#include "app/WebView/ZunoWebViewConfig.hpp"

namespace zuno {

namespace ui {
class DeviceChannel;
class FrameOrigin;
} // namespace ui

class MiniBridge;
class MiniSchemeHandler;
class ZunoWebPage;

// The embedded web page view, configured once for a web page, an installed mini program or a
// development page. In the browser its page is a frame of the app page, sandboxed to scripts; a
// program's files are served to it from the frame origin where the phone had the "zuno-mini"
// scheme, the links its page follows come to the coordinator first, and the page's policies keep
// anything else on the program's own site.
class ZunoWebView {
public:
    // The page's navigation delegate.
    class Coordinator {
    public:
        explicit Coordinator(ZunoWebViewConfig config) : config(std::move(config)) {}
        // Decided by the configuration for every address the page would go to.
        ZunoWebViewConfig::NavigationDecision decidePolicyFor(std::string_view url) const { return config.decidePolicy(url); }
        // A load that failed: one log line, nothing else.
        void didFail(std::string_view description) const;

        const ZunoWebViewConfig config;
    };

    // Where a page is shown: the frame origin that serves programs and the page's device channel.
    struct Surface {
        std::shared_ptr<ui::FrameOrigin> origin;
        std::shared_ptr<ui::DeviceChannel> channel;
    };

    ZunoWebView(ZunoWebViewConfig config, std::shared_ptr<MiniBridge> bridge = nullptr,
                std::shared_ptr<MiniSchemeHandler> schemeHandler = nullptr);

    Coordinator makeCoordinator() const { return Coordinator(config); }
    // The page, loading its first address: made once for a view, which later values of this one
    // do not reach. Without a page to show in (no channel) it shows nothing and hears nothing.
    std::shared_ptr<ZunoWebPage> makeUIView(const Surface& surface) const;

    // "Zunora/" and the app's short version, or "1.0.0" when the bundle names none.
    static std::string applicationNameForUserAgent(const AppBundle& bundle = AppBundle::main());

    const ZunoWebViewConfig config;
    const std::shared_ptr<MiniBridge> bridge;
    const std::shared_ptr<MiniSchemeHandler> schemeHandler;
};

} // namespace zuno
