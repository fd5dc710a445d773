#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App/AppRouter.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/platform/ui/PageModel.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

using namespace std::chrono_literals;

ConversationSummary row(std::int64_t id, std::string title, double minutesAgo, const TestClock& clock) {
    auto c = directRow(id, std::move(title), id + 100);
    c.lastMessageAt = clock.now().addingTimeInterval(-60 * minutesAgo);
    c.preview = "最后一条";
    return c;
}

// The messages tab without a session: the store is filled by the test, and a refresh waits for a
// client that never comes, as long as the test moves the clock.
struct ListFixture {
    StoreFixture stores;
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
    std::shared_ptr<ConversationListView> list;
    std::unique_ptr<TestHost> host;
    static constexpr auto poll = 100ms;
    static constexpr int attempts = 5;

    explicit ListFixture(std::vector<ConversationSummary> rows = {}) {
        store = stores.makeStore(std::move(rows));
        list = std::make_shared<ConversationListView>(
            store, ConversationListOptions{.connectionGrace = 3s, .clientPollInterval = poll, .clientPollAttempts = attempts});
        EnvironmentValues env;
        env.objects.push_back({typeid(AppRouter), router});
        host = std::make_unique<TestHost>(list, env);
        host->settle();
    }
    // Lets the first refresh give up on its client.
    void finishRefresh() { host->advance(poll * (attempts + 1)); }

    std::vector<std::int64_t> rowOrder() {
        std::vector<std::int64_t> ids;
        std::function<void(const Node&)> walk = [&](const Node& n) {
            const std::string prefix = "ConversationRow-";
            if (n.accessibilityId.starts_with(prefix)) ids.push_back(std::stoll(n.accessibilityId.substr(prefix.size())));
            for (auto& c : n.children) walk(*c);
        };
        walk(host->get(Query::byId("ConversationList")));
        return ids;
    }
    bool has(const std::string& id) { return host->exists(Query::byId(id)); }
};

} // namespace

TEST(ConversationListScreen, PinnedFirstThenNewestWithBadgesAndMute) {
    const TestClock s;
    ListFixture f({row(1, "旧的", 50, s), row(2, "置顶", 500, s), row(3, "新的", 1, s)});
    f.finishRefresh();
    f.store->togglePin(2);
    f.host->settle();
    EXPECT_EQ(f.rowOrder(), (std::vector<std::int64_t>{2, 3, 1}));

    EXPECT_FALSE(f.has("ConversationUnread-3"));
    auto withUnread = f.store->conversations();
    for (auto& c : withUnread)
        if (c.id == 1) c.unreadCount = 1000;
    f.store->replaceConversations(withUnread);
    f.host->settle();
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationUnread-1")), "1000") << "all four digits";

    ASSERT_TRUE(f.host->swipeAction(Query::byId("ConversationRow-1"), "免打扰"));
    EXPECT_TRUE(f.has("ConversationMuted-1"));
    ASSERT_TRUE(f.host->fullSwipe(Query::byId("ConversationRow-1"), Edge::leading)) << "a full leading swipe pins";
    // Pinned rows are newest first among themselves; a replaced list brings the system conversation.
    EXPECT_EQ(f.rowOrder(), (std::vector<std::int64_t>{ConversationStore::systemConversationID, 1, 2, 3}));
    ASSERT_TRUE(f.host->swipeAction(Query::byId("ConversationRow-1"), "标为已读"));
    EXPECT_FALSE(f.has("ConversationUnread-1"));
}

// A conversation with no message yet draws no time, rather than a date of 1970.
TEST(ConversationListScreen, ARowWithoutAMessageDrawsNoTime) {
    const TestClock s;
    auto fresh = row(4, "新群", 0, s);
    fresh.lastMessageAt = Date(0);
    ListFixture f({row(1, "旧的", 50, s), fresh});
    f.finishRefresh();
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationTime-1")), "50分钟前");
    ASSERT_TRUE(f.has("ConversationRow-4"));
    EXPECT_FALSE(f.has("ConversationTime-4"));
}

// The list's timer reads the clock again: the labels that moved on are drawn anew, no other row
// and no body.
TEST(ConversationListScreen, TimeLabelsMoveOnWhileTheListShows) {
    const TestClock s;
    ListFixture f({row(1, "甲", 0.5, s), row(2, "乙", 10, s), row(3, "丙", 3 * 24 * 60, s)});
    f.finishRefresh();
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationTime-1")), "刚刚");
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationTime-2")), "10分钟前");
    const std::string old = f.host->valueOf(Query::byId("ConversationTime-3"));
    const Node* oldRow = &f.host->get(Query::byId("ConversationRow-3"));

    // Two minutes on, the store not written meanwhile.
    f.stores.clock->advance(120);
    f.host->advance(ConversationListOptions{}.timeLabelTick);
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationTime-1")), "2分钟前");
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationTime-2")), "12分钟前");
    EXPECT_EQ(f.host->valueOf(Query::byId("ConversationTime-3")), old);
    EXPECT_EQ(&f.host->get(Query::byId("ConversationRow-3")), oldRow) << "a row whose label stayed was drawn again";
    EXPECT_EQ(f.host->host().bodiesRun(), 0u);
}

TEST(ConversationListScreen, DeleteAsksFirstAndTheMenuOffersTheSameActions) {
    const TestClock s;
    ListFixture f({row(1, "甲", 5, s), row(2, "乙", 6, s)});
    f.finishRefresh();
    EXPECT_EQ(f.host->contextMenuLabels(Query::byId("ConversationRow-1")),
              (std::vector<std::string>{"置顶", "标为已读", "免打扰", "删除会话"}));
    ASSERT_TRUE(f.host->swipeAction(Query::byId("ConversationRow-1"), "删除"));
    EXPECT_EQ(f.host->alertTitle(), "删除会话？");
    EXPECT_EQ(f.rowOrder().size(), 2u) << "nothing is removed before the confirmation";
    ASSERT_TRUE(f.host->alertButton("取消"));
    EXPECT_EQ(f.rowOrder().size(), 2u);

    ASSERT_TRUE(f.host->contextMenu(Query::byId("ConversationRow-1"), "删除会话"));
    ASSERT_TRUE(f.host->alertButton("删除"));
    EXPECT_EQ(f.rowOrder(), std::vector<std::int64_t>{2});
    ASSERT_TRUE(f.host->contextMenu(Query::byId("ConversationRow-2"), "置顶"));
    EXPECT_TRUE(f.store->conversations().front().isPinned);
}

// The search bar opens by a pull on the list and by its entry; "取消" closes it and brings the
// entry back.
TEST(ConversationListScreen, TheSearchBarOpensByThePullAndByItsEntry) {
    const TestClock s;
    struct Case {
        const char* what;
        std::function<bool(ListFixture&)> open;
    };
    const Case cases[] = {
        {"pull", [](ListFixture& f) { return f.host->drag(Query::byId("ConversationList"), DragValue{0, 0, 0, 80}); }},
        {"entry", [](ListFixture& f) { return f.host->tap(Query::byId("ConversationSearchEntry")); }},
    };
    for (const auto& c : cases) {
        ListFixture f({row(1, "甲", 5, s)});
        f.finishRefresh();
        EXPECT_FALSE(f.has("ConversationSearchField")) << c.what;
        EXPECT_TRUE(f.has("ConversationSearchEntry")) << c.what;
        // A short pull is a scroll.
        f.host->drag(Query::byId("ConversationList"), DragValue{0, 0, 0, 40});
        EXPECT_FALSE(f.has("ConversationSearchField")) << c.what;
        ASSERT_TRUE(c.open(f)) << c.what;
        EXPECT_TRUE(f.has("ConversationSearchField")) << c.what;
        EXPECT_TRUE(f.host->get(Query::byId("ConversationSearchField")).focusIsSet()) << c.what << ": the field takes the keyboard";
        EXPECT_FALSE(f.has("ConversationSearchEntry")) << c.what << ": the bar stands in its place";
        ASSERT_TRUE(f.host->tap(Query::byId("ConversationSearchCancel"))) << c.what;
        EXPECT_FALSE(f.has("ConversationSearchField")) << c.what;
        EXPECT_TRUE(f.has("ConversationSearchEntry")) << c.what;
    }
}

// Typing in the search bar shows the results under it, and the bar stays the only field.
TEST(ConversationListScreen, TheSearchBarIsTheOnlyFieldOverItsResults) {
    const TestClock s;
    ListFixture f({row(1, "甲", 5, s)});
    f.finishRefresh();
    ASSERT_TRUE(f.host->tap(Query::byId("ConversationSearchEntry")));
    ASSERT_TRUE(f.host->type(Query::byId("ConversationSearchField"), "甲乙"));
    EXPECT_TRUE(f.has("GlobalSearchScreen"));
    EXPECT_FALSE(f.has("GlobalSearchField"));
    EXPECT_EQ(f.host->findAll(Query::byKind(Kind::textField)).size(), 1u) << f.host->dump();
}

TEST(ConversationListScreen, PullToRefreshShowsTheShelfAndSpinsUntilTheRefreshEnds) {
    const TestClock s;
    ListFixture f({row(1, "甲", 5, s)});
    f.finishRefresh();
    EXPECT_FALSE(f.has("MiniProgramPullShelf"));
    ASSERT_TRUE(f.host->pullToRefresh(Query::byId("ConversationList")));
    EXPECT_TRUE(f.host->isRefreshing(Query::byId("ConversationList")));
    EXPECT_TRUE(f.has("MiniProgramPullShelf"));
    f.host->advance(ListFixture::poll * 2);
    EXPECT_TRUE(f.host->isRefreshing(Query::byId("ConversationList"))) << "still waiting for a client";
    f.finishRefresh();
    EXPECT_FALSE(f.host->isRefreshing(Query::byId("ConversationList")));
    EXPECT_TRUE(f.store->connectionState().is<ChatConnectionState::ServerUnavailable>());
}

TEST(ConversationListScreen, ConnectingShowsOnlyAfterTheGraceAndTheBannerRetries) {
    const TestClock s;
    ListFixture f({row(1, "甲", 5, s)});
    // The first refresh is still waiting: syncing, within the grace period.
    EXPECT_FALSE(f.has("ConversationConnectionPill"));
    EXPECT_FALSE(f.has("ChatConnectionBanner"));
    f.host->advance(2900ms);
    f.store->setConnectionState(ChatConnectionState::connecting());
    f.host->settle();
    EXPECT_FALSE(f.has("ChatConnectionBanner"));
    f.host->advance(200ms);
    EXPECT_TRUE(f.has("ConversationConnectionPill"));
    EXPECT_TRUE(f.has("ChatConnectionBanner"));

    f.store->setConnectionState(ChatConnectionState::online());
    f.host->settle();
    EXPECT_FALSE(f.has("ChatConnectionBanner")) << "never while online";

    f.store->setConnectionState(ChatConnectionState::offline());
    f.host->settle();
    ASSERT_TRUE(f.has("ChatConnectionBannerRetry"));
    ASSERT_TRUE(f.host->tap(Query::byId("ChatConnectionBannerRetry")));
    EXPECT_TRUE(f.store->connectionState().is<ChatConnectionState::Syncing>()) << "the retry refreshes";
    f.finishRefresh();
    EXPECT_TRUE(f.store->connectionState().is<ChatConnectionState::ServerUnavailable>());
}

TEST(ConversationListScreen, ARowOpensItsChatAndAPendingRouteIsActedOn) {
    StoreFixture s;
    auto store = s.makeStore(std::vector<ConversationSummary>{row(1, "甲", 5, *s.clock), row(2, "乙", 6, *s.clock)});
    auto router = std::make_shared<AppRouter>();
    router->route = AppRouter::Route(AppRouter::ChatAtMessageRoute{2, 77});
    auto list = std::make_shared<ConversationListView>(store, ConversationListOptions{.clientPollAttempts = 0});
    EnvironmentValues env;
    env.objects.push_back({typeid(AppRouter), router});
    TestHost t(list, env);
    t.settle();
    EXPECT_EQ(list->navigationPath(), std::vector<std::int64_t>{2}) << "the route set before the list appeared";
    ASSERT_TRUE(list->jumpTarget());
    EXPECT_EQ(list->jumpTarget()->highlightedMessageID, 77);
    EXPECT_EQ(*router->route, std::nullopt);
    EXPECT_EQ(t.valueOf(Query::byId("ChatTitle")), "乙");

    ASSERT_TRUE(t.tap(Query::byId("ChatBackButton")));
    EXPECT_TRUE(list->navigationPath().empty());
    ASSERT_TRUE(t.tap(Query::byId("ConversationRow-1")));
    EXPECT_EQ(list->navigationPath(), std::vector<std::int64_t>{1});
    EXPECT_EQ(t.valueOf(Query::byId("ChatTitle")), "甲");

    router->route = AppRouter::Route(AppRouter::MiniRoute{"app"});
    t.settle();
#if defined(ZUNO_TEST_HOOKS)
    // Test builds take it and open the mini-program home for that id.
    EXPECT_FALSE(*router->route);
    EXPECT_EQ(t.get(Query::byId("DeepLinkMini")).text.view(), "mini:app");
    // The route is used once: the pull shelf's home, opened later, names none.
    ASSERT_TRUE(t.goBack());
    EXPECT_TRUE(list->navigationPath().empty());
    ASSERT_TRUE(t.pullToRefresh(Query::byId("ConversationList")));
    ASSERT_TRUE(t.tap(Query::byId("MiniProgramPullShelfLink")));
    EXPECT_TRUE(t.exists(Query::byId("MiniDiscoveryScreen")));
    EXPECT_FALSE(t.exists(Query::byId("DeepLinkMini")));
    EXPECT_FALSE(t.exists(Query::byId("MiniLaunchError"))) << "nothing launched";
#else
    EXPECT_EQ(*router->route, AppRouter::Route(AppRouter::MiniRoute{"app"})) << "mini-program routes wait for their screens";
#endif
}

TEST(ConversationListScreen, AnOpenChatWhoseConversationGoesGivesWayToTheList) {
    ListFixture f;
    f.store->replaceConversations({row(1, "甲", 5, *f.stores.clock), row(2, "乙", 6, *f.stores.clock)});
    f.host->settle();
    ASSERT_TRUE(f.host->tap(Query::byId("ConversationRow-2")));
    EXPECT_EQ(f.host->valueOf(Query::byId("ChatTitle")), "乙");
    // Dissolved or left elsewhere: the chat's row goes while it is open.
    f.store->applyReadModelDelta({.removedConversationIDs = {2}});
    f.host->settle();
    EXPECT_TRUE(f.list->navigationPath().empty());
    EXPECT_TRUE(f.has("ConversationListScreen"));
    EXPECT_FALSE(f.has("ChatScreen"));
    EXPECT_TRUE(f.has("ConversationRow-1"));
    // Another chat's row going leaves the open one be.
    ASSERT_TRUE(f.host->tap(Query::byId("ConversationRow-1")));
    f.store->replaceConversations({row(1, "甲", 5, *f.stores.clock)});
    f.host->settle();
    EXPECT_EQ(f.list->navigationPath(), std::vector<std::int64_t>{1});
}

// Each message rewrites the rows, the open chat's among them: only the chat's message list and
// the new bubble are drawn again, not the list's screen that holds the chat, nor the chat's header.
TEST(ConversationListScreen, ANewMessageInTheOpenChatDrawsOnlyTheChatsListAndTheNewBubble) {
    ListFixture f;
    f.store->replaceConversations({row(1, "甲", 5, *f.stores.clock), row(2, "乙", 6, *f.stores.clock)});
    f.host->settle();
    ASSERT_TRUE(f.host->tap(Query::byId("ConversationRow-2")));
    f.host->settle();
    auto chat = *findConversation(*f.store, 2);
    chat.preview = "到了";
    std::size_t bodies = 0;
    f.host->host().setRenderObserver([&] { bodies += f.host->host().bodiesRun(); });
    f.store->applyReadModelDelta(
        {.conversations = {chat}, .messages = {textRow(50, 2, "到了", MessageOwner::other, MessageStatus::delivered, 1)}});
    f.host->settle();
    f.host->host().setRenderObserver(nullptr);
    ASSERT_TRUE(f.host->exists(Query::byText("到了")));
    EXPECT_EQ(bodies, 2u);
}

// A write of one row redraws that row: no screen body runs again, the header and search stand.
// What the screen itself shows of the list (the starts of an empty one) still follows it.
TEST(ConversationListScreen, AMutedRowIsRedrawnAloneAndTheEmptyListStartsFollowTheList) {
    const TestClock s;
    ListFixture f({row(1, "甲", 5, s), row(2, "乙", 6, s)});
    f.finishRefresh();
    f.host->settle();
    ASSERT_TRUE(f.host->contextMenu(Query::byId("ConversationRow-2"), "免打扰"));
    f.host->settle();
    EXPECT_TRUE(f.has("ConversationMuted-2"));
    EXPECT_EQ(f.host->host().bodiesRun(), 0u);
    EXPECT_FALSE(f.has("ConversationEmptyAction-direct"));

    // Every conversation gone but the system one: the starts show; one back, they go.
    f.store->replaceConversations({});
    f.host->settle();
    ASSERT_TRUE(f.store->hasOnlySystemConversation());
    EXPECT_TRUE(f.has("ConversationEmptyAction-direct"));
    f.store->replaceConversations({row(3, "丙", 1, s)});
    f.host->settle();
    EXPECT_FALSE(f.has("ConversationEmptyAction-direct"));
    EXPECT_TRUE(f.has("ConversationRow-3"));
}

// A row written again takes the avatar, the title lines and the action buttons it drew while
// they show the same, so none is built or compared again; the page the patches leave is the page
// written whole, whichever parts were taken.
TEST(ConversationListScreen, ARedrawnRowTakesThePartsItDrewWhileTheyShowTheSame) {
    const TestClock s;
    auto rewrite = [](ListFixture& f, const std::function<void(ConversationSummary&)>& edit) {
        auto all = f.store->conversations();
        for (auto& c : all)
            if (c.id == 2) edit(c);
        f.store->replaceConversations(std::move(all));
    };
    struct Case {
        std::string name;
        std::function<void(ListFixture&)> change;
        bool avatarTaken, linesTaken;
        std::vector<bool> menuTaken;  // each of the four menu items
        std::string title;            // what the row is called after
    };
    const std::vector<Case> cases{
        {"muted through its menu",
         [](ListFixture& f) { ASSERT_TRUE(f.host->contextMenu(Query::byId("ConversationRow-2"), "免打扰")); }, true, true,
         {true, true, false, true}, "乙"},
        {"pinned through its menu",
         [](ListFixture& f) { ASSERT_TRUE(f.host->contextMenu(Query::byId("ConversationRow-2"), "置顶")); }, true, true,
         {false, true, true, true}, "乙"},
        {"a new preview", [&](ListFixture& f) { rewrite(f, [](ConversationSummary& c) { c.preview = "新的一条"; }); }, true, false,
         {true, true, true, true}, "乙"},
        {"a new avatar address",
         [&](ListFixture& f) { rewrite(f, [](ConversationSummary& c) { c.avatarURL = "https://cdn.example/a.png"; }); }, false, true,
         {true, true, true, true}, "乙"},
        {"renamed", [&](ListFixture& f) { rewrite(f, [](ConversationSummary& c) { c.title = "丁"; }); }, false, false,
         {true, true, true, true}, "丁"},
    };
    // The node below `n` (itself included) that `is`, as its parent holds it.
    std::function<NodePtr(const NodePtr&, const std::function<bool(const Node&)>&)> find =
        [&](const NodePtr& n, const std::function<bool(const Node&)>& is) {
            if (is(*n)) return n;
            for (auto& c : n->children)
                if (auto found = find(c, is)) return found;
            return NodePtr();
        };
    auto labelled = [](std::string label) {
        return [label](const Node& n) { return n.hasDetails() && n.more().accessibilityLabel == label; };
    };
    const auto isRow = [](const Node& n) { return n.accessibilityId == "ConversationRow-2"; };
    for (const auto& k : cases) {
        ListFixture f({row(1, "甲", 5, s), row(2, "乙", 6, s)});
        f.finishRefresh();
        f.host->settle();
        HtmlRenderer renderer;
        ui::testing::PageModel page(renderer.page(f.host->host()));
        std::vector<HtmlPatch> sent;
        f.host->host().setRenderObserver([&] {
            auto more = renderer.patches(f.host->host());
            sent.insert(sent.end(), more.begin(), more.end());
        });
        // Held, so a part drawn anew cannot take the address of the one it replaces.
        const NodePtr avatar = find(f.host->host().tree(), labelled("乙头像"));
        ASSERT_TRUE(avatar && avatar->parent && avatar->parent->children.size() > 1) << k.name;
        const NodePtr lines = avatar->parent->children[1];
        const std::vector<NodePtr> menu = find(f.host->host().tree(), isRow)->ext().contextMenu;

        k.change(f);
        f.host->settle();
        f.host->host().setRenderObserver(nullptr);
        const NodePtr avatarNow = find(f.host->host().tree(), labelled(k.title + "头像"));
        ASSERT_TRUE(avatarNow && avatarNow->parent) << k.name;
        EXPECT_EQ(avatarNow == avatar, k.avatarTaken) << k.name;
        EXPECT_EQ(avatarNow->parent->children[1] == lines, k.linesTaken) << k.name;
        const auto& menuNow = find(f.host->host().tree(), isRow)->ext().contextMenu;
        ASSERT_EQ(menuNow.size(), k.menuTaken.size()) << k.name;
        for (std::size_t i = 0; i < menuNow.size(); ++i) EXPECT_EQ(menuNow[i] == menu[i], k.menuTaken[i]) << k.name << ", item " << i;
        page.apply(sent);
        EXPECT_EQ(page.html(), renderer.page(f.host->host())) << k.name;
        // A delete taken from before names the conversation as it is now.
        ASSERT_TRUE(f.host->contextMenu(Query::byId("ConversationRow-2"), "删除会话")) << k.name;
        EXPECT_NE(f.host->alertMessage().value_or("").find("「" + k.title + "」"), std::string::npos) << k.name;
    }
}

TEST(ConversationListScreen, AnEmptyListOffersTheSixStartsAndTheMenuOpensTheSheet) {
    ListFixture f;
    f.finishRefresh();
    ASSERT_TRUE(f.store->hasOnlySystemConversation());
    for (const char* flow : {"direct", "discussion", "addFriend", "scan", "invite", "group"})
        EXPECT_TRUE(f.has(std::string("ConversationEmptyAction-") + flow)) << flow;
    ASSERT_TRUE(f.host->tap(Query::byId("ConversationEmptyAction-group")));
    EXPECT_EQ(f.list->newChatFlow(), NewChatFlow::group);
    EXPECT_TRUE(f.has("NewChatSheet-group"));
    ASSERT_TRUE(f.host->tap(Query::byId("NewChatCancel")));
    EXPECT_FALSE(f.list->newChatFlow());
}
