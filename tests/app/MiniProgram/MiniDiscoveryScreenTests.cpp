/*
 * Checks the text form of each host state and the discovery screen as it looks before a program
 * runs. The same text is what the screen shows in its state row, so the two tests meet at "idle".
 * The screens are built with a route alone, without an opener or launcher, and nothing is launched
 * here.
 */
#include <gtest/gtest.h>

#include "app/MiniProgram/MiniDiscoveryScreen.hpp"
#include "app/MiniProgram/MiniHostStateText.hpp"
#include "platform/ui/TestHost.hpp"

namespace zuno {
namespace {

using namespace ui;
namespace hs = mini_host_state;

TEST(MiniHostStateText, NamesTheCaseAndQuotesAMessageLikeAStringLiteral) {
    // A message is escaped as well as quoted: the quote, backslash, tab and newline in the second
    // crashed case come out as the two-character forms \", \\, \t and \n. An empty message still
    // gets its pair of quotes.
    const std::pair<MiniHostState, std::string> cases[] = {
        {hs::Idle{}, "idle"},
        {hs::LoadingManifest{}, "loadingManifest"},
        {hs::PermissionRequired{}, "permissionRequired"},
        {hs::BridgeConnecting{}, "bridgeConnecting"},
        {hs::Running{}, "running"},
        {hs::Closed{}, "closed"},
        {hs::VisibleError{"CSP_BLOCKED"}, R"(visibleError("CSP_BLOCKED"))"},
        {hs::Crashed{"小程序已崩溃，不影响 Zunora: USER_CLOSE"}, R"(crashed("小程序已崩溃，不影响 Zunora: USER_CLOSE"))"},
        {hs::Crashed{"a\"b\\c\td\ne"}, R"(crashed("a\"b\\c\td\ne"))"},
        {hs::VisibleError{""}, R"(visibleError(""))"},
    };
    for (const auto& [state, text] : cases) EXPECT_EQ(miniHostStateText(state), text);
}

TEST(MiniDiscoveryScreen, ShowsItsIdleFaceAndOnlyAMiniRouteRow) {
    struct Case {
        const char* name;
        std::optional<AppRouter::Route> route;
        // The row shows the route as text, "mini:" followed by the app ID, so "demo" reads
        // "mini:demo". Chat routes get no row.
        const char* row; // nullptr: no route row
    };
    const Case cases[] = {
        {"no route", std::nullopt, nullptr},
        {"mini route", AppRouter::Route(AppRouter::MiniRoute{"demo"}), "mini:demo"},
        {"chat route", AppRouter::Route(AppRouter::ChatRoute{42}), nullptr},
        {"chat at message", AppRouter::Route(AppRouter::ChatAtMessageRoute{42, 7}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost t(std::make_shared<MiniDiscoveryScreen>(c.route));
        ASSERT_TRUE(t.exists(Query::byId("MiniDiscoveryScreen")));
        EXPECT_EQ(t.exists(Query::byId("DeepLinkMini")), c.row != nullptr);
        if (c.row) {
            EXPECT_EQ(t.get(Query::byId("DeepLinkMini")).text.view(), c.row);
        }

        EXPECT_TRUE(t.get(Query::byId("MiniDiscoveryScan")).disabled);
        EXPECT_TRUE(t.exists(Query::bySymbol("qrcode.viewfinder")));
        // A disabled button is still found by its ID, so the refusal shows in tap() returning
        // false.
        EXPECT_FALSE(t.tap(Query::byId("MiniDiscoveryScan"))) << "the scan button takes no tap";

        EXPECT_TRUE(t.exists(Query::byId("MiniEmptyRecentView")));
        EXPECT_TRUE(t.exists(Query::byText("还没有最近使用")));
        EXPECT_TRUE(t.exists(Query::byText("小程序市场未接入")));
        EXPECT_EQ(t.get(Query::byId("MiniDiscoveryState")).text.view(), "idle");
        EXPECT_TRUE(t.exists(Query::byText(MiniDiscoveryScreen::engineName)));
        for (const char* header : {"最近使用", "推荐小程序", "状态"}) EXPECT_TRUE(t.exists(Query::byText(header))) << header;
    }
}

} // namespace
} // namespace zuno
