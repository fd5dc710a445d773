/*
 * Drives the global search screen through a test host and checks what a user would see and where a
 * tap leads. Typed text goes from the field to the search store, whose results the screen draws as
 * three sections; taps on results end up in the shared router. Every test starts with its own
 * seeded database, store and router, and opens the screen when it is ready. Two tests also render
 * the screen to HTML to check highlighting and escaping.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/Search/GlobalSearchViews.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Search/SearchFixture.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

struct SearchScreenFixture : ::testing::Test {
    std::shared_ptr<GlobalSearchStore> store = std::make_shared<GlobalSearchStore>(search_test::seededDatabase());
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();

    // Opens the screen on the fixture's store with the router in the environment, filed under its
    // type. The tests keep the same router and can read the route after a tap.
    std::unique_ptr<TestHost> open() {
        EnvironmentValues env;
        env.objects.push_back({typeid(AppRouter), router});
        return std::make_unique<TestHost>(std::make_shared<GlobalSearchScreen>(store), env);
    }
    // The texts under one section, below its header.
    static std::vector<std::string> sectionTexts(TestHost& t, SearchSection s) {
        // The section's node is found by an id that ends in the section's raw value, such as
        // GlobalSearchSection-contacts. Renaming a raw value breaks this lookup.
        auto& node = t.get(Query::byId("GlobalSearchSection-" + std::string(rawValue(s))));
        std::vector<std::string> out;
        // Collects visible texts depth first, so each hit gives its title and then its second
        // line. The walk starts at the node's children and leaves out the node itself.
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.kind == Kind::text && n.visible) out.emplace_back(n.text);
            for (auto& c : n.children) walk(*c);
        };
        for (auto& c : node.children) walk(*c);
        return out;
    }
};

TEST_F(SearchScreenFixture, TypingSearchesAndFillsTheThreeSections) {
    auto t = open();
    EXPECT_TRUE(t->get(Query::byId("GlobalSearchField")).focusIsSet()) << "the search opens with the keyboard in its field";
    for (auto s : allSearchSections) EXPECT_EQ(sectionTexts(*t, s), std::vector<std::string>{"无结果"}) << "nothing before a search";
    // One character is too short to search. The sections look the same as before any search, so
    // the store's state is checked to tell the two apart.
    ASSERT_TRUE(t->type(Query::byId("GlobalSearchField"), "a"));
    for (auto s : allSearchSections) EXPECT_EQ(sectionTexts(*t, s), std::vector<std::string>{"无结果"});
    EXPECT_EQ(*store->state, GlobalSearchState::queryTooShort());

    ASSERT_TRUE(t->type(Query::byId("GlobalSearchField"), "alice"));
    EXPECT_EQ(sectionTexts(*t, SearchSection::contacts), (std::vector<std::string>{"Alice", "同事A"}));
    EXPECT_EQ(sectionTexts(*t, SearchSection::conversations), (std::vector<std::string>{"Alice", "hello world from alice"}));
    auto history = sectionTexts(*t, SearchSection::chatHistory);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0], "会话 11");
    // The store's snippet marks the hit with b tags. The screen must turn them into styling, so
    // they may not show up as text.
    EXPECT_EQ(history[1].find("<b>"), std::string::npos) << "markers become styled runs, not text";
    EXPECT_NE(history[1].find("alice"), std::string::npos);
    EXPECT_TRUE(t->exists(Query::byText("联系人")));
    EXPECT_TRUE(t->exists(Query::byText("会话")));
    EXPECT_TRUE(t->exists(Query::byText("聊天记录")));

    auto html = HtmlRenderer::toHtml(HtmlRenderer().render(t->host()));
    EXPECT_NE(html.find("class=\"hl\""), std::string::npos) << "the hit is a styled span";

    ASSERT_TRUE(t->type(Query::byId("GlobalSearchField"), ""));
    for (auto s : allSearchSections) EXPECT_EQ(sectionTexts(*t, s), std::vector<std::string>{"无结果"});
}

TEST_F(SearchScreenFixture, ChineseQueriesFindMessagesAndEscapedTextStaysText) {
    auto db = search_test::seededDatabase();
    // Added before the store is rebound and the screen opened. With the seeded message there are
    // two hits of two texts each, hence four.
    search_test::addMessage(*db, 200, 10, "开会 <img src=x onerror=alert(1)>");
    store->rebindDB(db, 0);
    auto t = open();
    t->type(Query::byId("GlobalSearchField"), "开会");
    auto history = sectionTexts(*t, SearchSection::chatHistory);
    EXPECT_EQ(history.size(), 4u) << "two hits, each with its title and snippet";
    auto html = HtmlRenderer::toHtml(HtmlRenderer().render(t->host()));
    // The message holds something that looks like an HTML tag. It must come out escaped, so both
    // the missing tag and its escaped form are checked.
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("&lt;img"), std::string::npos);
}

TEST_F(SearchScreenFixture, TapsOpenChatsThroughTheRouter) {
    // Starts on another tab, so the switch to messages can be seen, and the contact tap can be
    // shown to leave the tab alone.
    router->selectedTab = AppRouter::Tab::me;
    auto t = open();
    t->type(Query::byId("GlobalSearchField"), "alice");
    ASSERT_TRUE(t->tap(Query::byId("GlobalSearchResult-user-2")));
    EXPECT_EQ(*router->route, std::nullopt) << "a contact hit has no conversation";
    EXPECT_EQ(*router->selectedTab, AppRouter::Tab::me);

    ASSERT_TRUE(t->tap(Query::byId("GlobalSearchResult-conv-11")));
    EXPECT_EQ(*router->selectedTab, AppRouter::Tab::messages);
    EXPECT_EQ(*router->route, AppRouter::Route(AppRouter::ChatRoute{11}));

    ASSERT_TRUE(t->tap(Query::byId("GlobalSearchResult-msg-101")));
    // A message hit opens the same chat 11 but at message 101, and also leaves that message
    // highlighted in the store.
    EXPECT_EQ(*router->route, AppRouter::Route(AppRouter::ChatAtMessageRoute{11, 101}));
    EXPECT_EQ(*store->highlightedMessageID, 101);
}

TEST_F(SearchScreenFixture, AReopenedScreenStartsEmptyOverTheStoresLastResults) {
    // The search runs before the screen exists. The screen must show the store's results while its
    // own field starts empty.
    store->search("项目");
    auto t = open();
    EXPECT_EQ(t->valueOf(Query::byId("GlobalSearchField")), "");
    EXPECT_EQ(sectionTexts(*t, SearchSection::conversations), (std::vector<std::string>{"项目讨论组", "明天开会"}));
}

} // namespace
