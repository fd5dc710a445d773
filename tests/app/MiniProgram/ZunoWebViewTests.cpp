#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniContainerScreen.hpp"
#include "app/MiniProgram/MiniFrameSite.hpp"
#include "app/MiniProgram/MiniManifestParser.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "app/WebView/ZunoWebPage.hpp"
#include "app/WebView/ZunoWebView.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/DeviceChannel.hpp"
#include "platform/ui/FrameOrigin.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Decision = ZunoWebViewConfig::NavigationDecision;

// The browser page as a frame sees it: "frame.show" waits until the test hands the page's
// messages up; "frame.post" is kept and answered at once.
class FramePage final : public ui::DeviceChannel {
public:
    std::vector<Json> shown;  // the arguments of each "frame.show"
    std::vector<Json> posted; // the messages posted down
    std::vector<std::string> closed;

    // Posts and closes are answered at once. Any other request is recorded as a shown frame and
    // stays suspended until send fulfils the promise, so the size of shown also tells how often
    // the view came back to listen.
    Task<ui::DeviceReply> request(ui::DeviceRequest r) override {
        if (r.name == "frame.post") {
            posted.push_back(r.args.at("message"));
            co_return ui::DeviceReply{true, std::nullopt};
        }
        if (r.name == "frame.close") {
            closed.push_back(r.args.at("id").get<std::string>());
            co_return ui::DeviceReply{nullptr, std::nullopt};
        }
        shown.push_back(r.args);
        auto waiting = waiting_.wait();
        co_return co_await std::move(waiting);
    }
    ui::ServedMedia serveBytes(std::shared_ptr<const std::vector<std::uint8_t>>, std::string) override { return {}; }
    ui::ServedMedia serveFile(fs::path, std::string) override { return {}; }

    // The page's frame posted these messages.
    void send(std::vector<Json> messages) {
        // Messages travel as JSON text inside a JSON array, so the view has to parse each of them.
        Json texts = Json::array();
        for (const auto& m : messages) texts.push_back(m.dump());
        // A fresh promise goes in before the old one is fulfilled. The resumed view asks for
        // messages again, and that request must wait on the new promise instead of finding one
        // already used.
        auto held = std::exchange(waiting_, Promise<ui::DeviceReply>());
        held.fulfil(ui::DeviceReply{Json{{"messages", texts}}, std::nullopt});
        runUntilIdle();
    }

private:
    Promise<ui::DeviceReply> waiting_;
};

struct WebViewPackage {
    fs::path root = paths::makeTempDirectory() / "pkg";
    WebViewPackage() {
        fs::create_directories(root / "pages");
        std::ofstream(root / "index.html") << "<!doctype html><title>t</title>";
        std::ofstream(root / "pages" / "next.html") << "<p>next</p>";
    }
    // Removes the temporary folder above root, not just the package. The error_code overload keeps
    // a failed removal from throwing out of the destructor.
    ~WebViewPackage() {
        std::error_code ec;
        fs::remove_all(root.parent_path(), ec);
    }
};

IOSMiniManifest program(bool open, const std::string& entry = "index.html", const std::string& csp = "") {
    std::vector<MiniPermission> permissions;
    // This one permission decides whether pages may leave for the web; the reason text plays no
    // part in these tests.
    if (open) permissions.push_back({"network.open", "why"});
    return IOSMiniManifest{"dev.sample", "示例", "1.0.0", "example.com", entry, URL{}, permissions, {"api.example.com"}, csp};
}

// Holds everything a view needs for one test. Order matters: files is built from pkg, and the
// bridge callback writes to requests through this, so the fixture must stay where it was created.
// The origin runs from constructor to destructor, so its address can be used throughout a test.
struct Fixture {
    WebViewPackage pkg;
    std::shared_ptr<ui::FrameOrigin> origin = std::make_shared<ui::FrameOrigin>(ui::FrameOrigin::Options{.parentOrigins = "http://127.0.0.1:1"});
    std::shared_ptr<FramePage> page = std::make_shared<FramePage>();
    std::shared_ptr<MiniSchemeHandler> files = std::make_shared<MiniSchemeHandler>(pkg.root);
    std::vector<MiniBridgeRequest> requests;
    std::shared_ptr<MiniBridge> bridge = std::make_shared<MiniBridge>([this](MiniBridgeRequest r) { requests.push_back(std::move(r)); });
    Fixture() { origin->start(); }
    ~Fixture() { origin->stop(); }

    // Runs the queue before returning, so the first frame is already in page->shown. The caller
    // must keep the returned view for as long as it needs the site, which goes away with the view.
    std::shared_ptr<ZunoWebPage> open(ZunoWebViewConfig config, bool withBridge = true, bool withFiles = true) {
        auto view = ZunoWebView(std::move(config), withBridge ? bridge : nullptr, withFiles ? files : nullptr)
                        .makeUIView(ZunoWebView::Surface{origin, page});
        runUntilIdle();
        return view;
    }
};

TEST(ZunoWebView, AProgramOpensAtItsEntryOnItsOwnSiteUnderItsTitle) {
    Fixture f;
    test::LogCapture log;
    auto view = f.open({ZunoWebViewConfig::Mini{program(false), "/"}});
    ASSERT_TRUE(view->site());
    EXPECT_EQ(view->title(), "示例");
    // The prefix ends in a slash, so the entry name follows it directly.
    EXPECT_EQ(view->firstAddress(), f.origin->origin() + view->site()->prefix + "index.html");
    ASSERT_EQ(f.page->shown.size(), 1u);
    EXPECT_EQ(f.page->shown[0].at("src"), view->firstAddress());
    EXPECT_EQ(f.page->shown[0].at("title"), "示例");
    EXPECT_EQ(f.page->shown[0].at("view"), ZunoWebPage::viewIdentifier);
    // Translates the served address back to the program's own scheme, the form the configuration
    // decides on. Addresses outside the site come back unchanged.
    EXPECT_EQ(view->configAddress(view->firstAddress()), "zuno-mini://dev.sample/index.html");
    EXPECT_EQ(view->configAddress("https://example.com/x"), "https://example.com/x");
    EXPECT_EQ(view->site()->applicationName, ZunoWebView::applicationNameForUserAgent());
    EXPECT_TRUE(view->site()->bridge);
    EXPECT_EQ(log.countStartingWith("[ZunoWebView]"), 0u);
    // A real HTTP request. The page must come back with a reference to the frame script, which the
    // package's own index.html does not contain.
    const auto served = test::runTask(performHttp({"GET", view->firstAddress(), {}, {}}));
    EXPECT_EQ(served.status, 200);
    EXPECT_NE(std::string(served.body.begin(), served.body.end()).find(view->site()->prefix + "__zuno_frame.js"), std::string::npos);
    // Copied because the view is gone by the time the address is requested again.
    const auto address = view->firstAddress();

    // Each view is a site of its own, gone with it.
    auto other = f.open({ZunoWebViewConfig::Mini{program(false), "/"}}, false);
    EXPECT_NE(other->site()->prefix, view->site()->prefix);
    EXPECT_FALSE(other->site()->bridge) << "no bridge, no bridge script";
    EXPECT_EQ(f.origin->mountedSites(), 2u);
    // Dropping the last reference takes down this site alone: the count falls from 2 to 1, the
    // page is told to close one frame, and the old address answers 404.
    view.reset();
    runUntilIdle();
    EXPECT_EQ(f.origin->mountedSites(), 1u);
    EXPECT_EQ(f.page->closed.size(), 1u);
    EXPECT_EQ(test::runTask(performHttp({"GET", address, {}, {}})).status, 404);

    // Without its files the entry cannot load: no frame.
    Fixture g;
    auto bare = g.open({ZunoWebViewConfig::Mini{program(false), "/"}}, true, false);
    EXPECT_FALSE(bare->site());
    EXPECT_TRUE(bare->firstAddress().empty());
    EXPECT_TRUE(g.page->shown.empty());
}

TEST(ZunoWebView, WhatTheManifestPolicyLosesIsLoggedOncePerPage) {
    Fixture f;
    test::LogCapture log;
    // The img-src part narrows the host's policy and is kept silently; report-uri is left out and
    // must be logged.
    auto view = f.open({ZunoWebViewConfig::Mini{program(false, "index.html", "img-src 'none'; report-uri https://collector.example/r"), "/"}});
    // Three requests to one site, yet one log line is expected, so the report belongs to the page
    // and not to each answer. The last path is the frame script, which is served although the
    // package holds no such file.
    for (const char* path : {"index.html", "pages/next.html", "__zuno_frame.js"}) {
        const auto answer = test::runTask(performHttp({"GET", f.origin->origin() + view->site()->prefix + path, {}, {}}));
        EXPECT_EQ(answer.status, 200) << path;
    }
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Mini] Manifest csp of dev.sample may only narrow the host's; left out: report-uri"}));
    f.open({ZunoWebViewConfig::Mini{program(false), "/"}});
    EXPECT_EQ(log.lines().size(), 1u) << "a policy that narrows is not mentioned";
}

TEST(ZunoWebView, ThePagesNavigationsAreDecidedByTheConfiguration) {
    struct Case {
        bool open;
        std::string address; // relative to the site when it starts with "/"
        bool goes;
    };
    // A program's own pages are served over http as well, yet they go even in proxy mode, while
    // other http addresses do not. Being on the site is what counts, not the scheme the browser
    // sees.
    const Case cases[] = {
        {false, "/pages/next.html", true},          {false, "https://example.com/", false}, {false, "http://127.0.0.1:1/x", false},
        {false, "HTTPS://example.com/", false},     {true, "/pages/next.html", true},       {true, "https://example.com/", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + (c.open ? " open" : " proxy"));
        Fixture f;
        auto view = f.open({ZunoWebViewConfig::Mini{program(c.open), "/"}});
        // The leading slash only marks a relative row and is cut off, since the prefix already
        // ends in one.
        const std::string address = c.address.starts_with("/") ? f.origin->origin() + view->site()->prefix + c.address.substr(1) : c.address;
        f.page->send({Json{{"zunoNavigate", address}}});
        // The page does not navigate by itself: it asks, and an allowed address is posted back in
        // the same message. A refusal posts nothing.
        const std::vector<Json> expected = c.goes ? std::vector<Json>{Json{{"zunoNavigate", address}}} : std::vector<Json>{};
        EXPECT_EQ(f.page->posted, expected);
        EXPECT_EQ(f.page->shown.size(), 2u) << "the frame is asked again after each message";
    }

    // A web page and a development page go wherever they are sent.
    for (const auto& config : {ZunoWebViewConfig{ZunoWebViewConfig::Browser{"https://news.example.com/"}},
                               ZunoWebViewConfig{ZunoWebViewConfig::MiniDev{"http://127.0.0.1:18090/dev"}}}) {
        Fixture f;
        auto view = f.open(config);
        // Calls the view directly instead of sending a message from the page; the reply is the
        // same.
        view->navigationRequested("https://elsewhere.example/");
        runUntilIdle();
        EXPECT_EQ(f.page->posted, (std::vector<Json>{Json{{"zunoNavigate", "https://elsewhere.example/"}}}));
    }
}

TEST(ZunoWebView, AFileThePackageCannotServeIsAFailedLoad) {
    Fixture f;
    test::LogCapture log;
    auto view = f.open({ZunoWebViewConfig::Mini{program(false), "/"}});
    // The query belongs to the address but not to the file, so the logged path ends at
    // missing.html.
    view->navigationRequested(f.origin->origin() + view->site()->prefix + "pages/missing.html?x=1");
    runUntilIdle();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[ZunoWebView] Navigation failed: File not found: /pages/missing.html"}));
    EXPECT_EQ(f.page->posted.size(), 1u) << "the page goes, and shows what the package answers";

    // A second capture of its own, so that the line logged for the first fixture does not mix with
    // this one.
    test::LogCapture entryLog;
    Fixture g;
    g.open({ZunoWebViewConfig::Mini{program(false, "gone.html"), "/"}});
    EXPECT_EQ(entryLog.lines(), (std::vector<std::string>{"[ZunoWebView] Navigation failed: File not found: /gone.html"}));
    // A missing entry file still gets a frame, unlike a program opened without any file handler,
    // which gets none.
    EXPECT_EQ(g.page->shown.size(), 1u);
}

TEST(ZunoWebView, WebAndDevelopmentPagesOpenAtTheirAddressAndOnlyProgramsTalkToTheBridge) {
    struct Case {
        ZunoWebViewConfig config;
        std::string title;
        bool hearsBridge;
    };
    // Neither kind has a site, but a development page stands for a program and so may call the
    // bridge, while a web page's calls are dropped.
    const Case cases[] = {
        {{ZunoWebViewConfig::Browser{"https://news.example.com/a"}}, "news.example.com", false},
        {{ZunoWebViewConfig::MiniDev{"http://127.0.0.1:18090/dev"}}, "开发调试", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Fixture f;
        auto view = f.open(c.config);
        EXPECT_FALSE(view->site()) << "no program files to serve";
        EXPECT_EQ(view->title(), c.title);
        ASSERT_EQ(f.page->shown.size(), 1u);
        EXPECT_EQ(f.page->shown[0].at("src"), c.config.initialAddress());
        // The id 7 is the thread to follow: it goes up with the call and must come back in the
        // answer below.
        f.page->send({Json{{"zunoBridge", {{"random_id", 7}, {"api", "zuno.ui.showToast"}}}}});
        EXPECT_EQ(f.requests.size(), c.hearsBridge ? 1u : 0u);
        // Attached either way: an answer goes down as data.
        f.bridge->sendResponse(7, true, std::nullopt, std::nullopt);
        runUntilIdle();
        ASSERT_EQ(f.page->posted.size(), 1u);
        // The answer is JSON text held in a JSON field, so it is parsed a second time before the
        // id can be read.
        EXPECT_EQ(Json::parse(f.page->posted[0].at("zunoReceiver").get<std::string>()).at("random_id"), 7);
    }
}

TEST(ZunoWebView, TheUserAgentNameCarriesTheAppsVersion) {
    EXPECT_EQ(ZunoWebView::applicationNameForUserAgent(AppBundle{{{"CFBundleShortVersionString", "2.3.4"}}}), "Zunora/2.3.4");
    // Only the short version string counts. A bundle with nothing but a build number gets 1.0.0,
    // not 77.
    EXPECT_EQ(ZunoWebView::applicationNameForUserAgent(AppBundle{{{"CFBundleVersion", "77"}}}), "Zunora/1.0.0");
    const MiniOriginSite site{"http://127.0.0.1:9", "/ab/", "http://127.0.0.1:8", "Zunora/2.3.4", false};
    const auto script = miniFrameScript(site);
    // Looks for the script expression that appends a space and the quoted application name.
    EXPECT_NE(script.find("' '+\"Zunora/2.3.4\""), std::string::npos) << script;
    // With an empty name the script must not touch the user agent at all.
    EXPECT_EQ(miniFrameScript(MiniOriginSite{"http://127.0.0.1:9", "/ab/", "", "", false}).find("userAgent"), std::string::npos);
}

TEST(ZunoWebView, TheContainerOpensTheStoresProgramWithItsPartsAndPackagePath) {
    auto store = std::make_shared<MiniProgramStore>();
    // A store with no program loaded yields no view.
    EXPECT_FALSE(MiniContainerScreen::webView(*store));
    store->loadFromURL(*URL::parse("https://a.example/manifest.json"), MiniProgramStore::sampleManifestJSON("mini.a", "a.example"));
    store->allowInitialPermissions();
    auto view = MiniContainerScreen::webView(*store);
    ASSERT_TRUE(view);
    // With no package path set, the configuration falls back to "/".
    EXPECT_EQ(view->config, (ZunoWebViewConfig{ZunoWebViewConfig::Mini{*store->activeManifest.get(), "/"}}));
    EXPECT_EQ(view->bridge, store->bridge);
    EXPECT_EQ(view->schemeHandler, nullptr);
    store->packagePath = "/pkg/mini.a/1.0.0";
    // The view is built anew from the store on each call, so a path set later appears in the next
    // one.
    EXPECT_EQ(std::get<ZunoWebViewConfig::Mini>(MiniContainerScreen::webView(*store)->config.kind).packagePath, "/pkg/mini.a/1.0.0");
}

} // namespace
} // namespace zuno
