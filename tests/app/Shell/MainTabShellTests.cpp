/*
 * Mounts the whole tab shell and checks how tabs, router and shared store work together. The
 * router passed to the shell is the same object that `mount()` puts in the environment, so a test
 * can change it from outside and watch the tabs follow, or tap a tab and read the router. The last
 * test needs no shell: it inspects the modifiers that the navigation chrome helper puts on a plain
 * view.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/App/ContactsScreen.hpp"
#include "app/App/MainTabShell.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "tests/app/Shell/ShellFixture.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// Adds nothing to the shared fixture; it gives these tests their own suite name.
class MainTabShellTest : public shell_test::ShellFixture {};

TEST_F(MainTabShellTest, FiveTabsInOrderOpeningOnMessages) {
    auto shell = std::make_shared<MainTabShell>(router);
    auto t = mount(shell, test::signIn(w, alice));
    auto& tabs = t->get(Query::byId("MainTabView"));
    // Title and symbol are read from the `tabItem` modifier in child order, which is what pins the
    // order of the tabs. Children without that modifier are skipped.
    std::vector<std::pair<std::string, std::string>> items;
    for (auto& c : tabs.children)
        if (auto* m = c->mod("tabItem")) items.emplace_back(m->arg("title"), m->arg("symbol"));
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"消息", "message"},
                                                                       {"短视频", "play.rectangle"},
                                                                       {"朋友圈", "circle.grid.2x2"},
                                                                       {"联系人", "person.2"},
                                                                       {"我的", "person"}}));
    EXPECT_TRUE(t->exists(Query::byId("ConversationListScreen")));
    // The content of an unselected tab is not in the tree, so later tests can tell by identifier
    // which tab is showing.
    EXPECT_FALSE(t->exists(Query::byId("ContactsScreen")));
}

TEST_F(MainTabShellTest, TheTabIsTheRoutersBothWays) {
    auto shell = std::make_shared<MainTabShell>(router);
    auto t = mount(shell, test::signIn(w, alice));
    ASSERT_TRUE(t->selectTab("朋友圈"));
    EXPECT_EQ(*router->selectedTab, AppRouter::Tab::moments);
    EXPECT_TRUE(t->exists(Query::byId("MomentsScreen")));
    // The other direction: the router is written to directly, and the view needs a settle to
    // follow.
    router->selectedTab = AppRouter::Tab::contacts;
    t->settle();
    EXPECT_TRUE(t->exists(Query::byId("ContactsScreen")));

    // A marker route. The contacts tab is already selected here, so this also covers tapping the
    // current tab again.
    router->route = AppRouter::Route(AppRouter::MiniRoute{"keep"});
    ASSERT_TRUE(t->selectTab("联系人"));
    EXPECT_EQ(*router->route, AppRouter::Route(AppRouter::MiniRoute{"keep"})) << "a tab tap leaves the route alone";

    // Moves away from messages first; otherwise the tab check after `navigate()` would hold
    // without a switch.
    router->selectedTab = AppRouter::Tab::me;
    t->settle();
    router->navigate(AppRouter::ChatRoute{7});
    t->settle();
    EXPECT_EQ(*router->selectedTab, AppRouter::Tab::messages);
    EXPECT_EQ(*router->route, std::nullopt) << "the conversation list acted on the route and cleared it";
}

TEST_F(MainTabShellTest, EachTabKeepsItsStateAndTheStoreIsShared) {
    auto shell = std::make_shared<MainTabShell>(router);
    auto t = mount(shell, test::signIn(w, alice));
    // Kept from before the first switch, to be compared by pointer afterwards.
    const auto store = shell->conversationStore();
    ASSERT_TRUE(t->selectTab("联系人"));
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byText("Carol")); }));
    ASSERT_TRUE(t->type(Query::byId("ContactsSearchField"), "car"));
    EXPECT_FALSE(t->exists(Query::byText("Bob")));

    ASSERT_TRUE(t->selectTab("我的"));
    // The field leaves the tree with its tab, so the text found on return comes from kept state,
    // not from a view that stayed mounted.
    EXPECT_FALSE(t->exists(Query::byId("ContactsSearchField")));
    ASSERT_TRUE(t->selectTab("联系人"));
    EXPECT_EQ(t->valueOf(Query::byId("ContactsSearchField")), "car") << "the contacts tab kept its search";
    EXPECT_FALSE(t->exists(Query::byText("Bob")));
    EXPECT_EQ(shell->conversationStore(), store) << "switching tabs makes no second store";

    // The contacts tab wired the shell's store, and a chat it opens lands there.
    t->tap(Query::byId("ContactStartChat-" + std::to_string(carol)));
    // The chat screen appears once the start has been answered, so the store's rows are read after
    // this point.
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("ChatScreen")); }));
    const auto& rows = store->conversations();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const ConversationSummary& c) { return c.title == "Carol"; }))
        << "the messages tab shares the store, so the chat sits among its rows";
    EXPECT_TRUE(store->currentUserID() == alice);
}

TEST_F(MainTabShellTest, ChromeLooksTheSameOnEveryStackTab) {
    // True when the dark scheme, the tint and the bar background are all present with the theme's
    // colours. Each pointer is tested before it is used, so a missing modifier gives false instead
    // of a crash.
    auto chrome = [](const Node& n) {
        const Mod* scheme = n.mod("toolbarColorScheme");
        const Mod* tint = n.mod("tint");
        const Mod* bg = n.mod("toolbarBackground");
        return scheme && scheme->arg("scheme") == "dark" && tint && tint->colors.at(0) == ZunoTheme::primary() && bg &&
               bg->colors.at(0) == ZunoTheme::background();
    };
    // Without the second argument no hidden modifier is added at all; its absence is what shows
    // the bar. Passing true adds it.
    View v = zunoNavigationChrome(Text("x"));
    EXPECT_TRUE(chrome(*v.node()));
    EXPECT_EQ(v.node()->mod("navigationBarHidden"), nullptr) << "the bar shows";
    EXPECT_NE(zunoNavigationChrome(Text("x"), true).node()->mod("navigationBarHidden"), nullptr);
}

} // namespace
