/*
 * Pins down which screen AppRouter shows and how links and navigation change it. Each case builds
 * a fresh router, drives it through one call and reads back the observable entry, route and
 * selectedTab. Entry and route are independent: the session check decides the entry, while deep
 * links and navigate only set the tab and the pending route. The last test depends on process
 * arguments, which have to be set before the router is constructed.
 */
#include <gtest/gtest.h>

#include "app/App/AppRouter.hpp"
#include "platform/foundation/ProcessInfo.hpp"

namespace zuno {
namespace {

using Entry = AppRouter::Entry;
using Tab = AppRouter::Tab;

// The table holds all eight combinations of the three flags. Without authentication the result is
// auth whatever the others say; unlock needs an initialized identity with no local seed, and the
// other authenticated rows go to main.
TEST(AppRouter, EntryAfterTheSessionCheck) {
    struct Case {
        bool authenticated, hasLocalSeed, identityInitialized;
        Entry entry;
    };
    const Case cases[] = {
        {false, false, false, Entry::auth}, {false, false, true, Entry::auth}, {false, true, false, Entry::auth},
        {false, true, true, Entry::auth},   {true, false, false, Entry::main}, {true, false, true, Entry::unlock},
        {true, true, false, Entry::main},   {true, true, true, Entry::main},
    };
    for (const auto& c : cases) {
        AppRouter router;
        router.routeAfterSessionCheck(c.authenticated, c.hasLocalSeed, c.identityInitialized);
        EXPECT_EQ(router.entry.get(), c.entry) << c.authenticated << c.hasLocalSeed << c.identityInitialized;
    }
}

// Deep links set the tab and the pending route in every entry state, and never move the entry:
// a link cannot skip the restore, sign-in or the identity unlock.
TEST(AppRouter, DeepLinksInEveryEntryState) {
    using Route = AppRouter::Route;
    // An empty route means the link is refused: handleDeepLink returns false and changes nothing.
    struct Case {
        const char* url;
        std::optional<Route> route;
    };
    // A chat id is a whole decimal int64 with at most one sign, so +7 is 7 but +-7 is refused, and
    // one past INT64_MAX is refused rather than saturated. Path parts after the id, the query and
    // the fragment are ignored. The scheme is matched in lower case and needs the double slash.
    const Case cases[] = {
        {"zunora://chat/42", Route{AppRouter::ChatRoute{42}}},
        {"zunora://chat/42/more?x=1#y", Route{AppRouter::ChatRoute{42}}},
        {"zunora://chat/-7", Route{AppRouter::ChatRoute{-7}}},
        {"zunora://chat/+7", Route{AppRouter::ChatRoute{7}}},
        {"zunora://chat/+-7", std::nullopt},
        {"zunora://chat/-+7", std::nullopt},
        {"zunora://chat/--7", std::nullopt},
        {"zunora://chat/+", std::nullopt},
        {"zunora://chat/0", Route{AppRouter::ChatRoute{0}}},
        {"zunora://chat/9223372036854775807", Route{AppRouter::ChatRoute{INT64_MAX}}},
        {"zunora://chat/9223372036854775808", std::nullopt},
        {"zunora://chat", std::nullopt},
        {"zunora://chat/", std::nullopt},
        {"zunora://chat/abc", std::nullopt},
        {"zunora://chat/1e3", std::nullopt},
        {"zunora://mini/app1", Route{AppRouter::MiniRoute{"app1"}}},
        {"zunora://mini/a/b", Route{AppRouter::MiniRoute{"a"}}},
        {"zunora://mini", std::nullopt},
        {"zunora://mini/", std::nullopt},
        {"zunora://user/5", std::nullopt},
        {"zunora:chat/5", std::nullopt},
        {"https://chat/5", std::nullopt},
        {"ZUNORA://chat/5", std::nullopt},
    };
    for (auto entry : {Entry::checking, Entry::auth, Entry::unlock, Entry::main}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.url);
            AppRouter router;
            router.entry = entry;
            // Starting on a tab other than messages makes both outcomes visible: an accepted link
            // must switch the tab, a refused one must leave it.
            router.selectedTab = Tab::me;
            EXPECT_EQ(router.handleDeepLink(c.url), c.route.has_value());
            EXPECT_EQ(router.route.get(), c.route);
            EXPECT_EQ(router.selectedTab.get(), c.route ? Tab::messages : Tab::me);
            EXPECT_EQ(router.entry.get(), entry);
        }
    }
}

TEST(AppRouter, NavigateClearAndTabs) {
    AppRouter router;
    router.selectedTab = Tab::contacts;
    router.navigate(AppRouter::ChatAtMessageRoute{3, 9});
    EXPECT_EQ(router.selectedTab.get(), Tab::messages);
    EXPECT_EQ(router.route.get(), AppRouter::Route(AppRouter::ChatAtMessageRoute{3, 9}));
    // Routes to the same chat but another message must differ, so equality has to cover both
    // fields.
    EXPECT_NE(router.route.get(), AppRouter::Route(AppRouter::ChatAtMessageRoute{3, 8}));
    EXPECT_EQ(router.entry.get(), Entry::checking);
    router.clearRoute();
    EXPECT_FALSE(router.route.get());
    router.enterMain();
    EXPECT_EQ(router.entry.get(), Entry::main);

    EXPECT_EQ(AppRouter::tabFromRawValue("me"), Tab::me);
    // Raw values are matched by exact case, and an unknown one gives nullopt instead of a default
    // tab.
    EXPECT_EQ(AppRouter::tabFromRawValue("Messages"), std::nullopt);
    EXPECT_EQ(AppRouter::tabFromRawValue(""), std::nullopt);
    std::vector<std::string_view> titles;
    for (auto t : AppRouter::allTabs) titles.push_back(AppRouter::title(t));
    // Checks the order of allTabs as well as the titles.
    EXPECT_EQ(titles, (std::vector<std::string_view>{"消息", "短视频", "朋友圈", "联系人", "我的"}));
}

TEST(AppRouter, StartsInMainOnlyForTheWholeUITestArgument) {
    for (auto [args, entry] : {std::pair{std::vector<std::string>{"zunora", "-UITestSkipAuth"}, Entry::main},
                               {std::vector<std::string>{"zunora", "-UITestSkipAuthX"}, Entry::checking},
                               {std::vector<std::string>{"zunora"}, Entry::checking}}) {
        processInfo::setArguments(args);
        EXPECT_EQ(AppRouter().entry.get(), entry);
    }
    // The arguments outlive this test, so they are emptied for whatever runs next in the process.
    processInfo::setArguments({});
}

} // namespace
} // namespace zuno
