/*
 * Drives a mini program's store and its two screens from loading a manifest to closing the
 * program. Helpers build a manifest text and load it, which gives the store a bridge; a fake page
 * attached to that bridge collects the answers as scripts. The screen tests use an opener that
 * hands out a counted token in place of a web page, so they can tell when a page is opened and
 * when it is released. The bridge is null until a program is loaded, and a hosted screen is
 * settled after a change before it is queried.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniBridgeHandlers.hpp"
#include "app/MiniProgram/MiniContainerScreen.hpp"
#include "app/MiniProgram/MiniDiscoveryScreen.hpp"
#include "app/WebView/ZunoWebPage.hpp"
#include "app/MiniProgram/MiniProgramStore.hpp"
#include "app/WebView/WebViewNavigationBar.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/MiniProgram/FakeMiniPage.hpp"

namespace zuno {
namespace {

using namespace ui;
using namespace mini_host_state;
using Json = nlohmann::json;

// Starts from the store's sample manifest and replaces its permissions, so the network mode
// depends on `open` alone: an empty list gives the proxy mode, a single "network.open" entry the
// open one.
std::string manifestText(const std::string& appID, bool open) {
    Json doc = Json::parse(MiniProgramStore::sampleManifestJSON(appID, "notes.example.com"));
    doc["permissions"] = Json::array();
    if (open) doc["permissions"].push_back({{"scope", "network.open"}, {"purpose", "why"}});
    return doc.dump();
}

void loadApp(MiniProgramStore& store, const std::string& appID, bool open = false) {
    store.loadFromURL(*URL::parse("https://" + appID + ".example/manifest.json"), manifestText(appID, open));
}

// The page the bridge of the store's running container answers, and the requests it posts.
std::shared_ptr<test::FakeMiniPage> attachPage(MiniProgramStore& store) {
    // Needs a store that has loaded a program, because the bridge is dereferenced unchecked. The
    // caller keeps the page to read `evaluated`.
    auto page = std::make_shared<test::FakeMiniPage>();
    store.bridge->attach(page);
    return page;
}

Json answer(const std::string& script) {
    // Cuts the call away and parses its argument: `window.__ZUNO_RECEIVER__({"ok":true})` leaves
    // `{"ok":true}`, the last 1 being the closing parenthesis. The prefix is not compared, and a
    // script shorter than it makes substr throw.
    const std::string prefix = "window.__ZUNO_RECEIVER__(";
    return Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
}

TEST(MiniProgramStoreContainer, EachStartBuildsNewPartsAndResetsTheCounts) {
    auto store = std::make_shared<MiniProgramStore>();
    EXPECT_FALSE(store->bridge);
    loadApp(*store, "mini.a");
    ASSERT_TRUE(store->bridge && store->bridgeHandlers);
    EXPECT_FALSE(store->schemeHandler);  // no package to serve
    // The one allowed domain follows from "notes.example.com", which manifestText passes to the
    // sample manifest.
    EXPECT_EQ(store->bridgeHandlers->networkProxy()->allowedDomains(), (std::set<std::string>{"api.notes.example.com"}));
    auto page = attachPage(*store);

    // The random_id is what ties an answer to its request. The set comes before the get, which
    // expects to read "v" back.
    store->bridge->didReceive(MiniBridge::handlerName, Json{{"random_id", 1}, {"api", "zuno.storage.set"}, {"args", {{"key", "k"}, {"value", "v"}}}});
    store->bridge->didReceive(MiniBridge::handlerName, Json{{"random_id", 2}, {"api", "zuno.storage.get"}, {"args", {{"key", "k"}}}});
    store->bridge->didReceive(MiniBridge::handlerName, Json{{"random_id", 3}, {"api", "zuno.nope"}});
    store->bridge->didReceive(MiniBridge::handlerName, Json{{"api", "zuno.storage.get"}});  // malformed: dropped
    // Waiting for three answers alone would miss a fourth that arrives late, so the executor is
    // drained before the exact count is checked.
    ASSERT_TRUE(runUntil([&] { return page->evaluated.size() >= 3; }));
    runUntilIdle();
    ASSERT_EQ(page->evaluated.size(), 3u);
    // Keyed by ID so that the checks don't depend on the order in which the answers arrive.
    std::map<std::int64_t, Json> byID;
    for (const auto& s : page->evaluated) byID[answer(s).at("random_id")] = answer(s);
    EXPECT_EQ(byID[1].at("ok"), true);
    // The result is itself JSON text inside the JSON answer, hence the second parse.
    EXPECT_EQ(Json::parse(byID[2].at("result").get<std::string>()), Json({{"value", "v"}}));
    EXPECT_EQ(byID[3].at("ok"), false);
    // Two messages named this call, but the one without a random_id is not counted.
    EXPECT_EQ(store->callCounts().at("zuno.storage.get"), 1);
    EXPECT_EQ(store->auditEvents.get().size(), 3u);

    // Holding the first bridge keeps it alive through the reload. That makes the pointer
    // comparison meaningful, since its address can't be reused, and lets a late request be sent to
    // it below.
    const auto firstBridge = store->bridge;
    loadApp(*store, "mini.a");
    EXPECT_NE(store->bridge, firstBridge);
    EXPECT_TRUE(store->callCounts().empty());

    // A request of the earlier page is answered there, never to the new page.
    auto newPage = attachPage(*store);
    // The old page already holds three answers, so the fourth one proves that this request was
    // answered there.
    firstBridge->didReceive(MiniBridge::handlerName, Json{{"random_id", 9}, {"api", "zuno.storage.get"}, {"args", {{"key", "k"}}}});
    ASSERT_TRUE(runUntil([&] { return page->evaluated.size() == 4; }));
    runUntilIdle();
    EXPECT_TRUE(newPage->evaluated.empty());
}

// Records what the screen opened and when it let it go.
struct Opened {
    // Doubles as the number of the latest page, since each page is an int made from the count
    // after it was raised.
    int opens = 0;
    // Weak on purpose: it must not keep the page alive, so that expired() means the screen has
    // dropped its own reference.
    std::weak_ptr<int> last;
    MiniContainerScreen::PageOpener opener() {
        // Captures `this`, so the Opened object has to outlive the screen that holds the opener.
        // The tests declare it before the host for that reason.
        return [this](MiniProgramStore&) {
            ++opens;
            auto page = std::make_shared<int>(opens);
            last = page;
            // The cast to void shares ownership with the int pointer, so `last` still follows the
            // lifetime of what the screen holds.
            return std::static_pointer_cast<void>(page);
        };
    }
};

TEST(MiniContainerScreen, ShowsTheBarLockAndBannerByNetworkMode) {
    // `open` is the input, whether the manifest asks for open network access; `lockAndBanner` is
    // the expected result for both the lock symbol and the banner.
    struct Case {
        const char* name;
        bool open;
        bool lockAndBanner;
    };
    for (const Case c : {Case{"proxy", false, true}, Case{"open", true, false}}) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<MiniProgramStore>();
        loadApp(*store, "mini.a", c.open);
        Opened opened;
        auto toasts = std::make_shared<MiniToastCenter>();
        TestHost t(std::make_shared<MiniContainerScreen>(store, opened.opener(), toasts));
        ASSERT_TRUE(t.exists(Query::byId(MiniContainerScreen::identifier)));
        EXPECT_TRUE(t.exists(Query::byText("我的笔记")));
        EXPECT_TRUE(t.exists(Query::byText("notes.example.com")));
        EXPECT_EQ(t.exists(Query::bySymbol("lock.fill")), c.lockAndBanner);
        EXPECT_EQ(t.exists(Query::byId(MiniContainerScreen::bannerIdentifier)), c.lockAndBanner);
        if (c.lockAndBanner) {
            EXPECT_EQ(t.get(Query::byId(MiniContainerScreen::bannerIdentifier)).text.view(), MiniContainerScreen::bannerText);
        }
        EXPECT_TRUE(t.exists(Query::byId(ZunoWebPage::viewIdentifier)));
        EXPECT_EQ(opened.opens, 1);
        EXPECT_TRUE(toasts->canShow());

        // The banner follows the store.
        store->visibleSecurityBanner = !c.lockAndBanner;
        t.settle();
        EXPECT_EQ(t.exists(Query::byId(MiniContainerScreen::bannerIdentifier)), !c.lockAndBanner);
        EXPECT_EQ(opened.opens, 1);  // the page is opened once
    }
}

TEST(MiniContainerScreen, ToastsOfTheProgramShowOverItsPage) {
    auto store = std::make_shared<MiniProgramStore>();
    loadApp(*store, "mini.a");
    Opened opened;
    auto toasts = std::make_shared<MiniToastCenter>();
    TestHost t(std::make_shared<MiniContainerScreen>(store, opened.opener(), toasts));
    // The toast's element is named after the ID returned here, so an ID of 3 would be looked up as
    // "MiniToast-3".
    const auto id = toasts->show("你好");
    t.settle();
    EXPECT_EQ(t.get(Query::byId("MiniToast-" + std::to_string(id))).text.view(), "你好");
    toasts->hide(id);
    t.settle();
    EXPECT_FALSE(t.exists(Query::byText("你好")));
}

TEST(MiniContainerScreen, CloseEndsTheProgramAsAUserCrashAndLetsThePageGo) {
    auto store = std::make_shared<MiniProgramStore>();
    loadApp(*store, "mini.a");
    Opened opened;
    // Declared ahead of the host because the dismiss callback refers to it for as long as the
    // environment lives.
    int dismissed = 0;
    EnvironmentValues env;
    env.dismiss = [&] { ++dismissed; };
    auto toasts = std::make_shared<MiniToastCenter>();
    TestHost t(std::make_shared<MiniContainerScreen>(store, opened.opener(), toasts), env);
    // Without this check the later expired() would also pass if no page had ever been opened.
    ASSERT_FALSE(opened.last.expired());
    ASSERT_TRUE(t.tap(Query::byId(WebViewNavigationBar::closeIdentifier)));
    t.settle();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(opened.last.expired());
    EXPECT_FALSE(store->activeManifest.get());
    // Points into the store's state rather than at a copy, so it is only good while that state is
    // not replaced. The message is read through it again at the end.
    const auto* crashed = std::get_if<Crashed>(&store->state.get());
    ASSERT_TRUE(crashed);
    EXPECT_EQ(crashed->message, "小程序已崩溃，不影响 Zunora: USER_CLOSE");
    EXPECT_EQ(store->auditEvents.get().back().api, "runtime.crash");
    // While it goes, the screen shows the store's message, not the program.
    EXPECT_FALSE(t.exists(Query::byId(ZunoWebPage::viewIdentifier)));
    EXPECT_EQ(t.get(Query::byId("MiniContainerMessage")).text.view(), crashed->message);
    EXPECT_TRUE(t.exists(Query::bySymbol("exclamationmark.triangle")));
}

TEST(MiniContainerScreen, WithoutAProgramShowsTheErrorOrASpinnerByState) {
    // A message means the error view with that text; nullptr means the loading spinner, which Idle
    // and Closed get as well as LoadingManifest.
    const std::pair<MiniHostState, const char*> cases[] = {
        {VisibleError{"MEMORY_LIMIT_KILLED"}, "MEMORY_LIMIT_KILLED"},
        {Crashed{"boom"}, "boom"},
        {Idle{}, nullptr},
        {LoadingManifest{}, nullptr},
        {Closed{}, nullptr},
    };
    for (const auto& [state, message] : cases) {
        auto store = std::make_shared<MiniProgramStore>();
        // The state is set directly and no manifest is loaded, so there is no program to run and
        // the opener must stay unused.
        store->state = state;
        Opened opened;
        TestHost t(std::make_shared<MiniContainerScreen>(store, opened.opener(), std::make_shared<MiniToastCenter>()));
        EXPECT_EQ(opened.opens, 0);
        if (message) {
            EXPECT_EQ(t.get(Query::byId("MiniContainerMessage")).text.view(), message);
        } else {
            EXPECT_TRUE(t.exists(Query::byText("加载中...")));
            EXPECT_FALSE(t.exists(Query::byId("MiniContainerMessage")));
        }
    }
}

TEST(MiniDiscoveryScreen, CoversItselfWithTheContainerWhileItsStoreRunsAProgram) {
    Opened opened;
    auto screen = std::make_shared<MiniDiscoveryScreen>(std::nullopt, opened.opener());
    TestHost t(screen);
    EXPECT_FALSE(t.exists(Query::byId(MiniContainerScreen::identifier)));

    // The program is loaded into the screen's own store, not through its interface, so the
    // container has to appear from the store's change alone.
    loadApp(*screen->store(), "mini.a");
    t.settle();
    ASSERT_TRUE(t.exists(Query::byId(MiniContainerScreen::identifier)));
    EXPECT_EQ(opened.opens, 1);

    ASSERT_TRUE(t.tap(Query::byId(WebViewNavigationBar::closeIdentifier)));
    t.settle();
    EXPECT_FALSE(t.exists(Query::byId(MiniContainerScreen::identifier)));
    EXPECT_TRUE(opened.last.expired());
    EXPECT_TRUE(t.exists(Query::byText("mini.a")));  // now among the recent ones
    // The state row keeps the crash text after the container has gone, with the case name and
    // quotes that miniHostStateText gives it.
    EXPECT_EQ(t.get(Query::byId("MiniDiscoveryState")).text.view(), R"(crashed("小程序已崩溃，不影响 Zunora: USER_CLOSE"))");
}

#if defined(ZUNO_TEST_HOOKS)
TEST(MiniDiscoveryScreen, ARoutedProgramIsLaunchedOnceAndARefusalIsShown) {
    // `launches` counts attempts, so the refused case expects 1 as well; routes that are absent or
    // lead to a chat expect 0.
    struct Case {
        const char* name;
        std::optional<AppRouter::Route> route;
        bool fails;
        int launches;
    };
    const Case cases[] = {
        {"launched", AppRouter::Route(AppRouter::MiniRoute{"mini.a"}), false, 1},
        {"refused", AppRouter::Route(AppRouter::MiniRoute{"mini.a"}), true, 1},
        {"no route", std::nullopt, false, 0},
        {"chat route", AppRouter::Route(AppRouter::ChatRoute{1}), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened opened;
        auto screen = std::make_shared<MiniDiscoveryScreen>(c.route, opened.opener());
        std::vector<std::string> launched;
        // Store and appID are taken by value so that the coroutine frame owns them. `launched` is
        // captured by reference and must outlive the screen's use of the launcher.
        screen->setLaunch([&, fails = c.fails](std::shared_ptr<MiniProgramStore> store, std::string appID) -> Task<void> {
            launched.push_back(appID);
            if (fails) throw MiniBridgeError(MiniBridgeErrorCode::permissionDenied, "Package signature is not from a trusted publisher");
            loadApp(*store, appID);
            // Makes the body a coroutine, as its Task return type needs.
            co_return;
        });
        TestHost t(screen);
        // For the cases that expect 0 this condition holds at once, so it is the settling
        // afterwards that gives an unwanted launch a chance to show.
        t.runUntil([&] { return launched.size() == static_cast<std::size_t>(c.launches); }, std::chrono::milliseconds(500));
        t.settle();
        EXPECT_EQ(launched.size(), static_cast<std::size_t>(c.launches));
        EXPECT_EQ(t.exists(Query::byId(MiniContainerScreen::identifier)), c.launches == 1 && !c.fails);
        EXPECT_EQ(t.exists(Query::byId("MiniLaunchError")), c.fails);
        if (c.fails) {
            EXPECT_EQ(t.get(Query::byId("MiniLaunchError")).text.view(), "Package signature is not from a trusted publisher");
        }
        t.settle();
        EXPECT_EQ(launched.size(), static_cast<std::size_t>(c.launches));  // once, however often it redraws
    }
}
#endif

} // namespace
} // namespace zuno
