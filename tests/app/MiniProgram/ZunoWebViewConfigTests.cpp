/*
 * Checks what a ZunoWebViewConfig derives from its kind (web page, installed program or
 * development page): title, first address, and whether a navigation is allowed. No view or server
 * is involved; the configurations are built by hand and asked directly.
 */
#include <gtest/gtest.h>

#include "app/WebView/ZunoWebViewConfig.hpp"

namespace zuno {
namespace {

using Decision = ZunoWebViewConfig::NavigationDecision;

// Turns each scope into a permission with an empty reason. The scopes are what separates the proxy
// and open programs below.
IOSMiniManifest program(std::vector<std::string> scopes) {
    std::vector<MiniPermission> permissions;
    for (auto& s : scopes) permissions.push_back({s, ""});
    return IOSMiniManifest{"demo", "演示", "1.0.0", "dev.example.com", "pages/index.html", URL{}, permissions, {}, ""};
}

TEST(ZunoWebViewConfig, TitleKindAndFirstAddressPerCase) {
    struct Case {
        ZunoWebViewConfig config;
        bool mini;
        std::string title, address;
    };
    // A web page is titled by its host; about:blank has none and gets the general title. A
    // program's address is built from the manifest's id and entry page, so the package path does
    // not appear in it.
    const Case cases[] = {
        {{ZunoWebViewConfig::Browser{"https://news.example.com/a?b=1"}}, false, "news.example.com", "https://news.example.com/a?b=1"},
        {{ZunoWebViewConfig::Browser{"about:blank"}}, false, "网页", "about:blank"},
        {{ZunoWebViewConfig::Mini{program({}), "/pkg/demo/1.0.0"}}, true, "演示", "zuno-mini://demo/pages/index.html"},
        {{ZunoWebViewConfig::MiniDev{"http://127.0.0.1:18090/dev"}}, true, "开发调试", "http://127.0.0.1:18090/dev"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(c.config.isMiniProgram(), c.mini);
        EXPECT_EQ(c.config.title(), c.title);
        EXPECT_EQ(c.config.initialAddress(), c.address);
    }
}

TEST(ZunoWebViewConfig, OnlyAProxyModeProgramIsKeptOffTheWeb) {
    // Holding some other permission is not enough: without "network.open" the program stays in
    // proxy mode.
    const ZunoWebViewConfig proxy{ZunoWebViewConfig::Mini{program({"profile"}), "/"}};
    const ZunoWebViewConfig open{ZunoWebViewConfig::Mini{program({"network.open"}), "/"}};
    const ZunoWebViewConfig browser{ZunoWebViewConfig::Browser{"https://a.example.com/"}};
    const ZunoWebViewConfig dev{ZunoWebViewConfig::MiniDev{"http://127.0.0.1/"}};
    struct Case {
        const char* url;
        Decision proxyMode;
    };
    // Schemes are compared without regard to case, so "HTTPS" is cancelled like "https". Addresses
    // that are not http or https stay allowed even in proxy mode.
    const Case cases[] = {
        {"https://evil.example.com/", Decision::cancel}, {"http://evil.example.com/", Decision::cancel},
        {"HTTPS://evil.example.com/", Decision::cancel}, {"zuno-mini://demo/other.html", Decision::allow},
        {"about:blank", Decision::allow},                {"data:text/html,hi", Decision::allow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(proxy.decidePolicy(c.url), c.proxyMode);
        // The same addresses, including those cancelled above, must pass for the three other
        // configurations.
        for (const auto* other : {&open, &browser, &dev}) EXPECT_EQ(other->decidePolicy(c.url), Decision::allow);
    }
}

} // namespace
} // namespace zuno
