/*
 * Drives the chat screen in a test host over a conversation store fed by a scripted server, and
 * compares what is shown with what reached the server. A test acts through the host, the store or
 * the screen, lets the host settle or run until an expected call is counted, and then reads the
 * node tree, the store's visible messages, the last scroll request or the server's recorded calls.
 * That order matters, since sends and redraws may finish only while the host runs. Tests of the
 * usual direct chat share one fixture; those about groups, a long history or system notices build
 * their own store and screen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::convtest;

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kChat = 42;
constexpr std::int64_t kMe = 7;
constexpr std::int64_t kPeer = 8;

// A message as the server would page it. Id and sequence number are given separately; the loaded
// rows have ids 10 and 11 at places 3 and 4, so a test chooses numbers below or above both to make
// an older or a newer page.
PulledMessage pulled(std::int64_t id, std::int64_t seq, std::int64_t sender, const std::string& text) {
    return PulledMessage{id, seq, sender, Date(1), 1, bytesOf(text), false, std::nullopt, std::nullopt};
}

// Alice's chat with 小明 against a scripted server: two messages loaded, unread ones waiting.
struct ChatFixture {
    // Members are destroyed in reverse order of declaration, so the host goes first and these
    // store helpers last, after the screen and the store built from them.
    StoreFixture stores;
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ChatScreen> screen;
    std::unique_ptr<TestHost> host;

    // The jump target is passed on to the screen, and the unread count decides where a chat
    // without one opens. Without a server the store gets a null one and nothing is attached, which
    // is the offline case. The host settles before the constructor returns, so every test begins
    // with a chat that has finished opening and with the calls of that opening already counted.
    explicit ChatFixture(std::optional<MessageJumpTarget> jump = std::nullopt, bool withServer = true, std::int64_t unread = 2) {
        auto chat = directRow(kChat, "小明", kPeer);
        chat.unreadCount = unread;
        store = stores.makeStore(std::vector<ConversationSummary>{chat},
                                 std::vector<ChatMessage>{textRow(10, kChat, "在吗", MessageOwner::other, MessageStatus::read, 3),
                                                          textRow(11, kChat, "我在", MessageOwner::mine, MessageStatus::read, 4)},
                                 withServer ? server : nullptr);
        if (withServer) store->attach(server, kMe, nullptr);
        screen = std::make_shared<ChatScreen>(chat, store, jump);
        host = std::make_unique<TestHost>(screen);
        host->settle();
    }
    std::vector<std::string> shownTexts() { return texts(store->visibleMessages(kChat)); }
    // A fatal check inside a helper ends only the helper, not the test that called it, so a test
    // runs on after a failed type or send and later failures may stem from this one.
    void type(const std::string& text) { ASSERT_TRUE(host->type(Query::byKind(Kind::textField), text)); }
    void send() { ASSERT_TRUE(host->tap(Query::byLabel("发送"))); }
    // Empty while no scroll has been carried out, which is why callers assert on it before they
    // dereference it.
    std::optional<ScrollRequest> lastScroll() const { return screen->scrollProxy().lastScroll(); }
};

} // namespace

TEST(ChatScreen, OpeningLoadsHistoryClearsUnreadAndFollowsTheNewestMessage) {
    ChatFixture f;
    EXPECT_EQ(f.host->valueOf(Query::byId("ChatTitle")), "小明");
    // The fixture's row came in with two unread, so the zero is the work of opening the chat.
    EXPECT_EQ(findConversation(*f.store, kChat)->unreadCount, 0);
    EXPECT_EQ(f.server->count("pullHistory"), 2u) << "the newest page, and the older one the oldest row asked for";
    EXPECT_TRUE(f.host->exists(Query::byId("ChatMessageList")));
    EXPECT_TRUE(f.host->exists(Query::byId("Composer")));
    EXPECT_FALSE(f.host->exists(Query::byId("ChatConnectionBanner"))) << "online";

    // The page is set only after opening, so message 12 can come only from the fetch below. It
    // moves the newest id from 11 to 12, and that is what makes the list scroll. A row's anchor is
    // "msg-" followed by its message id.
    f.server->historyPage = {pulled(12, 5, kPeer, "新消息")};
    test::runTask(f.store->fetchHistory(kChat));
    f.host->settle();
    ASSERT_TRUE(f.lastScroll());
    EXPECT_EQ(f.lastScroll()->anchor, "msg-12");
    EXPECT_EQ(f.lastScroll()->position, Alignment::bottom);
    // The incoming row marks everything visible as read.
    EXPECT_GE(f.server->count("markRead"), 1u);
}

TEST(ChatScreen, AChatOpensAtItsFirstUnreadOrItsNewestMessage) {
    struct Case {
        std::int64_t unread;
        const char* anchor;
        Alignment position;
    };
    // 10 is 小明's, 11 Alice's own: with two unread the first of them is not loaded.
    const Case cases[] = {{1, "msg-10", Alignment::top}, {2, "msg-11", Alignment::bottom}, {0, "msg-11", Alignment::bottom}};
    for (const auto& c : cases) {
        // Opening a chat clears its unread count, so each case needs a fixture of its own. With
        // one unread the count passes Alice's 11 and stops at 10, placed at the top; in the other
        // two cases the newest row is placed at the bottom.
        ChatFixture f(std::nullopt, true, c.unread);
        ASSERT_TRUE(f.lastScroll()) << c.unread;
        EXPECT_EQ(f.lastScroll()->anchor, c.anchor) << c.unread;
        EXPECT_EQ(f.lastScroll()->position, c.position) << c.unread;
    }
}

TEST(ChatScreen, AnOlderPageKeepsTheRowsInPlace) {
    ChatFixture f;
    // Forgets the scroll made on opening, so that a request found later can only come from the
    // older page.
    f.screen->scrollProxy().state()->lastDone.reset();
    // Ids 5 and 6 at places 1 and 2 lie before both loaded rows, so the newest message stays 11.
    f.server->historyPage = {pulled(5, 1, kPeer, "很早以前"), pulled(6, 2, kMe, "也很早")};
    test::runTask(f.store->fetchOlderHistory(kChat));
    f.host->settle();
    // Shows that the older page did arrive; without this the missing scroll below would prove
    // nothing.
    EXPECT_EQ(f.shownTexts().front(), "很早以前");
    EXPECT_FALSE(f.lastScroll()) << "the newest message did not change, so nothing scrolls";
}

// The message rows on show, by their anchors, in order, and their nodes.
std::vector<std::pair<std::string, const Node*>> drawnRowNodes(const Node& n) {
    // Walks the tree depth first, a parent before its children, so rows come out in tree order.
    // The returned pointers are borrowed from the tree and are meant for comparing identity
    // between two looks at it, not for reading a node after a redraw.
    std::vector<std::pair<std::string, const Node*>> out;
    std::function<void(const Node&)> walk = [&](const Node& at) {
        // Only the node that carries a message anchor is taken, but the walk goes on below every
        // node, since rows may sit at any depth.
        if (at.visible && at.anchor().starts_with("msg-")) out.emplace_back(at.anchor(), &at);
        for (auto& c : at.children) walk(*c);
    };
    walk(n);
    return out;
}
std::vector<std::string> drawnRows(const Node& n) {
    std::vector<std::string> out;
    for (const auto& [anchor, node] : drawnRowNodes(n)) out.push_back(anchor);
    return out;
}

TEST(ChatScreen, ALongChatDrawsTheRowsAtItsReadingPlaceAndANewMessageOnlyItsOwn) {
    StoreFixture stores;
    auto server = std::make_shared<ScriptedServer>();
    std::vector<ChatMessage> rows;
    // Ids run from 100 to 3099 and places from 1 to 3000, with the writers taking turns, so
    // msg-100 is the oldest row and msg-3099 the newest.
    for (std::int64_t i = 0; i < 3000; ++i) rows.push_back(textRow(100 + i, kChat, "第 " + std::to_string(i) + " 条", i % 2 ? MessageOwner::mine : MessageOwner::other, MessageStatus::read, i + 1));
    auto store = stores.makeStore(std::vector<ConversationSummary>{directRow(kChat, "小明", kPeer)}, rows, server);
    store->attach(server, kMe, nullptr);
    auto screen = std::make_shared<ChatScreen>(directRow(kChat, "小明", kPeer), store);
    TestHost host(screen);
    host.settle();
    // The newest rows, a screen of them, drawn once; the oldest never came near the viewport.
    const auto drawn = drawnRows(*host.host().tree());
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), "msg-3099");
    // A loose bound for one screenful; what counts is that it stays far below the 3000 rows held
    // by the store.
    EXPECT_LE(drawn.size(), 20u);
    EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "msg-100"), drawn.end());
    // The two-row chat of the fixture shows its oldest row at once and so pulls twice on opening.
    // Here the oldest row is not drawn, and only the newest page is asked for.
    EXPECT_EQ(server->count("pullHistory"), 1u) << "no older page before the person scrolls to the top";

    // A new message: its row is drawn, the rows still on show are the nodes they were.
    const auto before = drawnRowNodes(*host.host().tree());
    // The message is put into the store without a pull from the server, so the count of history
    // pulls stays at one and the second pull checked at the end is due to scrolling alone.
    store->applyReplay({textRow(5000, kChat, "新来的", MessageOwner::other, MessageStatus::delivered, 3001)});
    host.settle();
    const auto after = drawnRowNodes(*host.host().tree());
    EXPECT_EQ(after.back().first, "msg-5000");
    int kept = 0;
    // Pairs the rows of both looks by anchor. A row found in both must be the very same node,
    // while rows that came or went are not compared.
    for (const auto& [anchor, node] : after)
        for (const auto& [was, wasNode] : before)
            if (anchor == was) {
                EXPECT_EQ(node, wasNode) << anchor << " was drawn again";
                ++kept;
            }
    // If no anchor matched, the loop above would check nothing and pass, so a minimum of kept rows
    // is required.
    EXPECT_GE(kept, 5);
    ASSERT_TRUE(screen->scrollProxy().lastScroll());
    EXPECT_EQ(screen->scrollProxy().lastScroll()->anchor, "msg-5000");

    // Scrolled to the top, the oldest rows are drawn, and the oldest asks for the page before it.
    host.scroll(Query::byId("ChatMessageList"), 0);
    EXPECT_EQ(drawnRows(*host.host().tree()).front(), "msg-100");
    // Row msg-100 has come on show for the first time, which takes the count from one to two.
    EXPECT_EQ(server->count("pullHistory"), 2u);
}

TEST(ChatScreen, ANewMessageRedrawsItsRowNotTheHeaderOrTheComposerWhichStillFollowTheirOwnChanges) {
    ChatFixture f;
    // The addresses of both nodes are kept from before the change; finding the same addresses
    // afterwards means that the nodes were left in place.
    const Node* title = &f.host->get(Query::byId("ChatTitle"));
    const Node* composer = &f.host->get(Query::byId("Composer"));
    // As a pushed message arrives: the message, and its conversation's row with a new preview.
    auto row = *findConversation(*f.store, kChat);
    // Only the preview and the time differ from the stored row; the title stays, so the header has
    // nothing new to show.
    row.preview = "新来的";
    row.lastMessageAt = Date(5);
    f.store->applyReadModelDelta({.conversations = {row},
                                  .messages = {textRow(12, kChat, "新来的", MessageOwner::other, MessageStatus::delivered, 5)}});
    f.host->settle();
    // These two checks prove that the message was drawn and that the conversation's row did
    // change. Otherwise unchanged nodes could just mean that the update never arrived.
    ASSERT_TRUE(f.host->exists(Query::byText("新来的")));
    ASSERT_EQ(findConversation(*f.store, kChat)->preview, "新来的");
    EXPECT_EQ(&f.host->get(Query::byId("ChatTitle")), title) << "the header was drawn again";
    EXPECT_EQ(&f.host->get(Query::byId("Composer")), composer) << "the composer was drawn again";

    // What the header shows still reaches it, and what the screen around it shows still does.
    auto renamed = *findConversation(*f.store, kChat);
    // The other half of the bargain: parts that skip a redraw for a new message must not go stale
    // when their own data changes.
    renamed.title = "小明同学";
    f.store->replaceConversations({renamed});
    f.store->setConnectionState(ChatConnectionState::offline());
    f.host->settle();
    EXPECT_EQ(f.host->valueOf(Query::byId("ChatTitle")), "小明同学");
    EXPECT_TRUE(f.host->exists(Query::byId("ChatConnectionBanner")));
    // Replacing the conversation rows leaves the messages alone, so the one that arrived earlier
    // is still drawn.
    EXPECT_TRUE(f.host->exists(Query::byText("新来的")));
}

TEST(ChatScreen, SendingTrimsClearsAndNeverSendsBlanks) {
    ChatFixture f;
    f.type(" \n ");
    EXPECT_FALSE(f.host->exists(Query::byLabel("发送")));
    // There is no button to tap for a blank draft, so the send is called directly to show that the
    // screen refuses it by itself and does not rely on the hidden button.
    f.screen->sendDraft();
    EXPECT_EQ(f.server->count("sendText"), 0u);
    EXPECT_EQ(f.screen->draft(), " \n ") << "a blank draft stays as typed";

    f.type("  明天见  ");
    f.send();
    // Read before the host runs on, so the composer has to empty on the tap and not wait for the
    // server's answer.
    EXPECT_EQ(f.screen->draft(), "");
    ASSERT_TRUE(f.host->runUntil([&] { return f.server->count("sendText") == 1; }));
    f.host->settle();
    // The outer spaces are gone both from the text the server received and from the row shown in
    // the chat.
    EXPECT_EQ(f.server->calls.back().text, "明天见");
    EXPECT_EQ(f.shownTexts().back(), "明天见");
}

// The group 爬山 of three.
ConversationSummary groupRow() {
    // Starts from a direct row, so the kind and the isGroup flag are both set by hand; changing
    // one does not change the other.
    auto group = directRow(kChat, "爬山", 0);
    group.kind = ConversationKind::group;
    group.isGroup = true;
    group.memberCount = 3;
    return group;
}

TEST(ChatScreen, AGroupLeftHereTakesNoMoreMessages) {
    StoreFixture s;
    auto server = std::make_shared<ScriptedServer>();
    const auto group = groupRow();
    auto store = s.makeStore(std::vector<ConversationSummary>{group}, std::vector<ChatMessage>{}, server);
    store->attach(server, kMe, nullptr);
    auto screen = std::make_shared<ChatScreen>(group, store, std::nullopt);
    TestHost host(screen);
    host.settle();
    EXPECT_TRUE(host.exists(Query::byId("Composer")));
    EXPECT_FALSE(host.exists(Query::byId("ChatLeftGroupNotice")));
    // Refused by the server: still a member, still writing.
    server->failures.emplace("leaveGroup", ZunoError::server(409, "group.leave.ownerMustTransfer"));
    run(store->leaveGroup(kChat));
    host.settle();
    EXPECT_TRUE(host.exists(Query::byId("Composer")));
    server->failures.clear();
    run(store->leaveGroup(kChat));
    host.settle();
    // Composer and notice trade places only once the server has agreed. Had the screen acted on
    // the request alone, the refused try above would have locked a member out of writing.
    EXPECT_FALSE(host.exists(Query::byId("Composer")));
    EXPECT_EQ(host.valueOf(Query::byId("ChatLeftGroupNotice")), "你已退出群聊，无法再发送消息");
}

TEST(ChatScreen, AGroupsReceivedMessagesShowTheirWritersAsTheMemberListNamesThem) {
    StoreFixture s;
    auto server = std::make_shared<ScriptedServer>();
    const auto group = groupRow();
    // The sender is filled in after the row is made, because textRow is not given one. The id also
    // serves as the row's place, which keeps the messages in the order of their ids.
    auto fromMember = [](std::int64_t id, std::int64_t sender, const std::string& text) {
        auto m = textRow(id, kChat, text, MessageOwner::other, MessageStatus::delivered, id);
        m.senderID = sender;
        return m;
    };
    auto store = s.makeStore(std::vector<ConversationSummary>{group},
                             std::vector<ChatMessage>{fromMember(10, kPeer, "几点出发"), fromMember(11, 9, "八点吧"),
                                                      textRow(12, kChat, "好", MessageOwner::mine, MessageStatus::read, 12)},
                             server);
    store->attach(server, kMe, nullptr);
    // The messages hold only the sender ids 8 and 9; the names shown come from this list. It is
    // set before the screen is built, so the names are there from the first drawing.
    store->replaceServerGroupMembers(kChat, {{kMe, "我", "", true}, {kPeer, "小明", "", false}, {9, "小红", "", false}});
    auto screen = std::make_shared<ChatScreen>(group, store, std::nullopt);
    TestHost host(screen);
    host.settle();
    EXPECT_EQ(host.valueOf(Query::byId("BubbleWriter-10")), "小明");
    EXPECT_EQ(host.valueOf(Query::byId("BubbleWriter-11")), "小红");
    EXPECT_FALSE(host.exists(Query::byId("BubbleWriter-12"))) << "one's own message carries no name";

    // A member's new name reaches the rows already drawn.
    store->replaceServerGroupMembers(kChat, {{kMe, "我", "", true}, {kPeer, "小明同学", "", false}, {9, "小红", "", false}});
    host.settle();
    // The message itself did not change, so its row has to follow the member list as well as its
    // own data.
    EXPECT_EQ(host.valueOf(Query::byId("BubbleWriter-10")), "小明同学");
}

TEST(ChatScreen, WithoutAClientATextIsQueuedNeverShownAsSent) {
    ChatFixture f(std::nullopt, false);
    f.type("离线写的");
    f.send();
    f.host->settle();
    const auto rows = f.store->visibleMessages(kChat);
    // Makes sure the last row is the text just typed. The row before it, "我在", has been read and
    // would fail the status checks below for the wrong reason.
    ASSERT_EQ(rows.back().text, "离线写的");
    // The exact waiting status is left open; the rule is only that a text no server has taken must
    // not claim to be sent or read.
    EXPECT_NE(rows.back().status, MessageStatus::sent);
    EXPECT_NE(rows.back().status, MessageStatus::read);
}

TEST(ChatScreen, ReplyAndEditBarsDriveTheNextSend) {
    ChatFixture f;
    ASSERT_TRUE(f.host->contextMenu(Query::byText("在吗"), "回复"));
    ASSERT_TRUE(f.host->exists(Query::byId("ReplyPreview")));
    EXPECT_TRUE(f.host->exists(Query::byText("回复对方")));
    // Starting an edit loads the message's text into the composer, which is where the next check
    // finds it.
    ASSERT_TRUE(f.host->contextMenu(Query::byText("我在"), "编辑"));
    EXPECT_EQ(f.screen->draft(), "我在");
    EXPECT_TRUE(f.host->exists(Query::byId("EditPreview")));
    EXPECT_FALSE(f.host->exists(Query::byId("ReplyPreview"))) << "starting an edit drops the reply";

    ASSERT_TRUE(f.host->contextMenu(Query::byText("在吗"), "回复"));
    EXPECT_TRUE(f.host->exists(Query::byId("ReplyPreview")));
    EXPECT_TRUE(f.host->exists(Query::byId("EditPreview"))) << "a reply while editing keeps the edit";

    // Both bars are up at this point, so this send also shows the precedence on the real screen:
    // the text goes out as an edit, and the edit is used up while the reply remains.
    f.type("我在，改一下");
    f.send();
    ASSERT_TRUE(f.host->runUntil([&] { return f.server->count("edit") == 1; }));
    f.host->settle();
    EXPECT_EQ(f.server->calls.back().text, "我在，改一下");
    EXPECT_FALSE(f.host->exists(Query::byId("EditPreview")));
    EXPECT_TRUE(f.host->exists(Query::byId("ReplyPreview"))) << "the edit went out; the reply waits";

    // With the edit gone, the same button now sends a new text that carries the waiting reply, and
    // the reply bar goes away with it.
    f.type("好的");
    f.send();
    ASSERT_TRUE(f.host->runUntil([&] { return f.server->count("sendText") == 1; }));
    f.host->settle();
    EXPECT_EQ(f.server->calls.back().b, 10) << "sent as a reply to 在吗";
    EXPECT_FALSE(f.host->exists(Query::byId("ReplyPreview")));

    // The row is looked up by its new text, so this step also needs the edit to have reached the
    // message on show.
    ASSERT_TRUE(f.host->contextMenu(Query::byText("我在，改一下"), "编辑"));
    f.type("不改了");
    ASSERT_TRUE(f.host->tap(Query::byLabel("取消编辑")));
    EXPECT_EQ(f.screen->draft(), "") << "cancelling the edit empties the composer";
    EXPECT_FALSE(f.screen->editing());
}

TEST(ChatScreen, ASearchHitIsHighlightedAfterAMoment) {
    // The two unread messages of the fixture would open the chat at msg-11 with Alignment::bottom;
    // the jump target takes over and puts msg-10 in the centre instead.
    ChatFixture f(MessageJumpTarget{kChat, 10, 10, false});
    EXPECT_FALSE(f.screen->highlightedMessageID());
    // The test moves the host's time by hand. Nothing is highlighted after 100 ms and message 10
    // is after 130 ms, so the delay lies between the two, and neither opening nor settling may use
    // it up.
    f.host->advance(100ms);
    EXPECT_FALSE(f.screen->highlightedMessageID());
    f.host->advance(30ms);
    EXPECT_EQ(f.screen->highlightedMessageID(), 10);
    ASSERT_TRUE(f.lastScroll());
    EXPECT_EQ(f.lastScroll()->anchor, "msg-10");
    EXPECT_EQ(f.lastScroll()->position, Alignment::center);
}

TEST(ChatScreen, TheBannerAndHintFollowTheConnection) {
    ChatFixture f;
    struct Case {
        ChatConnectionState state;
        bool banner, hint;
    };
    // Syncing is the one state with a banner but no hint at the composer; online shows neither,
    // and the other four show both.
    const Case table[] = {
        {ChatConnectionState::online(), false, false},     {ChatConnectionState::syncing(), true, false},
        {ChatConnectionState::connecting(), true, true},   {ChatConnectionState::offline(), true, true},
        {ChatConnectionState::serverUnavailable(), true, true}, {ChatConnectionState::syncFailed("撤回失败：x"), true, true},
    };
    for (const auto& c : table) {
        // One screen goes through all the states in turn, so each result has to come from a change
        // noticed while the chat is open and not from how it was built.
        f.store->setConnectionState(c.state);
        f.host->settle();
        EXPECT_EQ(f.host->exists(Query::byId("ChatConnectionBanner")), c.banner) << c.state.title();
        EXPECT_EQ(f.host->exists(Query::byId("ChatComposerConnectionHint")), c.hint) << c.state.title();
    }
    // The last row of the table, a failed sync, is still in force here.
    EXPECT_EQ(f.host->exists(Query::byId("ChatComposerConnectionHintRetry")), true);
}

TEST(ChatScreen, TheTrayCollectsPhotosAndSendsThemAsOneAlbumWithTheCaptionApart) {
    ChatFixture f;
    const PickedChatMedia a{.id = "a", .title = "图片 1", .kind = PickedChatMediaKind::photo, .data = Bytes{1}, .mimeHint = "image/png"};
    auto b = a;
    b.id = "b";
    // The photos arrive in two calls, so the second has to add to the tray and not replace what is
    // in it.
    f.screen->sendPickedMedia({a});
    f.screen->sendPickedMedia({b});
    f.host->settle();
    ASSERT_TRUE(f.host->exists(Query::byId("PendingMediaTray")));
    // Moves b one place forward, from behind a to the front of the tray.
    ASSERT_TRUE(f.host->contextMenu(Query::byId("PendingMedia-b"), "前移"));
    EXPECT_EQ(f.screen->pendingPickedMedia().front().id, "b");
    ASSERT_TRUE(f.host->type(Query::byId("PendingMediaCaption"), "  周末  "));
    ASSERT_TRUE(f.host->tap(Query::byId("PendingMediaSend")));
    // Tray and caption are checked right after the tap, before the host runs on: they must clear
    // without waiting for the photos to be prepared or sent.
    EXPECT_FALSE(f.host->exists(Query::byId("PendingMediaTray")));
    EXPECT_EQ(f.screen->pendingCaption(), "");
    // Caption and album become separate messages that need not appear together, so each is waited
    // for on its own.
    ASSERT_TRUE(f.host->runUntil([&] {
        const auto shown = f.shownTexts();
        return std::find(shown.begin(), shown.end(), "周末") != shown.end();
    })) << "the caption goes as a text of its own";
    // The album's row comes once its photos are prepared off the main executor.
    const auto isAlbum = [](const ChatMessage& m) { return m.kind == MessageKind::photoAlbum; };
    ASSERT_TRUE(f.host->runUntil([&] {
        const auto rows = f.store->visibleMessages(kChat);
        return std::any_of(rows.begin(), rows.end(), isAlbum);
    })) << "one album for both photos";
    const auto rows = f.store->visibleMessages(kChat);
    // Waiting for any album would also be satisfied by two of them; the exact count rules out one
    // album for each photo.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), isAlbum), 1);
    const auto album = std::find_if(rows.begin(), rows.end(), isAlbum);
    ASSERT_NE(album, rows.end());
    EXPECT_EQ(album->localAlbumPhotoData->size(), 2u);
    // This scripted server takes no media: the album is reported, never dropped in silence.
    ASSERT_TRUE(f.host->runUntil([&] { return f.store->connectionState().is<ChatConnectionState::SyncFailed>(); }));
    f.host->settle();
    // Finding the prefix with rfind at position 0 means that the text starts with it. The rest is
    // the reason for the failure, which the test leaves open.
    EXPECT_EQ(f.store->connectionState().detail().rfind("相册发送失败：", 0), 0u) << f.store->connectionState().detail();
}

TEST(ChatScreen, TheSystemConversationShowsItsNoticesTimedByThemselves) {
    StoreFixture s;
    auto store = s.makeStore();
    // The older notice is stored first, so a label by position would call it today's.
    s.clock->advance(-3 * 86400);
    store->appendSystemMessage("小王已成为你的好友");
    // Returns the clock to the present, so the second notice is stamped today and the screen is
    // drawn at that same time. The first keeps its stamp from three days ago.
    s.clock->advance(3 * 86400);
    store->appendSystemMessage("你的账号在新设备登录");
    ConversationSummary system{.id = ConversationStore::systemConversationID, .kind = ConversationKind::system, .title = "系统通知"};
    auto screen = std::make_shared<ChatScreen>(system, store);
    TestHost t(screen);
    t.settle();
    ASSERT_TRUE(t.exists(Query::byId("SystemNoticeScreen")));
    EXPECT_FALSE(t.exists(Query::byId("Composer")));

    // The texts of the card that shows a notice.
    auto card = [&](const std::string& text) {
        std::vector<std::string> out;
        // Tells whether a node or anything below it shows exactly this text.
        std::function<bool(const Node&)> has = [&](const Node& n) {
            if (n.text == text) return true;
            for (auto& c : n.children)
                if (has(*c)) return true;
            return false;
        };
        std::function<void(const Node&)> collect = [&](const Node& n) {
            if (n.kind == Kind::text && !n.text.empty()) out.emplace_back(n.text);
            for (auto& c : n.children) collect(*c);
        };
        for (auto& c : t.get(Query::byId("SystemNoticeList")).children) {
            // Searches from the outside in and stops at the first node that has an id and contains
            // the text. That is the outermost such node under a list entry, so the title, time and
            // button around the text are collected with it.
            std::function<const Node*(const Node&)> findCard = [&](const Node& n) -> const Node* {
                if (!n.id.empty() && has(n)) return &n;
                for (auto& k : n.children)
                    if (auto* f = findCard(*k)) return f;
                return nullptr;
            };
            if (auto* found = findCard(*c)) collect(*found);
        }
        // Stays empty when no card holds the text. Each notice is therefore first checked for a
        // text it must have, as a check for an absent one would pass on an empty list.
        return out;
    };
    auto friends = card("小王已成为你的好友");
    auto account = card("你的账号在新设备登录");
    // The friend notice is three days old and reads "较早"; the account notice was stamped at the
    // present time and reads "今天".
    EXPECT_NE(std::find(friends.begin(), friends.end(), "较早"), friends.end()) << ::testing::PrintToString(friends);
    EXPECT_NE(std::find(account.begin(), account.end(), "今天"), account.end()) << ::testing::PrintToString(account);
    EXPECT_NE(std::find(account.begin(), account.end(), "账号安全提醒"), account.end());

    // Only the account notice opens a detail.
    EXPECT_EQ(std::find(friends.begin(), friends.end(), "查看详情"), friends.end());
    EXPECT_NE(std::find(account.begin(), account.end(), "查看详情"), account.end());
    // The account notice was added last, so it is the last message, and its id completes the id of
    // its detail button.
    const auto notices = store->visibleMessages(ConversationStore::systemConversationID);
    ASSERT_TRUE(t.tap(Query::byId("SystemNoticeDetailButton-" + std::to_string(notices.back().id))));
    EXPECT_TRUE(t.exists(Query::byText("处理建议")));
    ASSERT_TRUE(t.tap(Query::byId("SystemNoticeDetailClose")));
    EXPECT_FALSE(t.exists(Query::byText("处理建议")));
}

// A direct chat's header claims end-to-end encryption only while the client holds the chat's key;
// it is asked when the chat opens and when a client is attached.
TEST(ChatScreen, TheHeaderSaysWhetherTextsLeaveSealed) {
    ChatFixture f;
    // Settles before each read, so that the answer about the key has time to reach the header.
    const auto subtitle = [&] {
        f.host->settle();
        return f.host->valueOf(Query::byId("ChatSubtitle"));
    };
    EXPECT_EQ(subtitle(), "未加密，消息以明文发送") << "opened without a key";
    // The cases share one fixture and build on each other: the header goes from no key to a key,
    // back to none and to a key again. Each step therefore expects a different text from the one
    // already shown, and a header that failed to update would be caught.
    const struct {
        const char* name;
        bool sealed;
        std::function<void()> ask;
        const char* said;
    } cases[] = {
        {"the key is had when the chat opens again", true, [&] { f.store->openConversation(kChat); }, "端到端加密"},
        {"a client without the key is attached", false, [&] { f.store->attach(f.server, kMe, nullptr); }, "未加密，消息以明文发送"},
        {"a client with the key is attached", true, [&] { f.store->attach(f.server, kMe, nullptr); }, "端到端加密"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's answer is changed first and the question asked afterwards; the other way
        // round, the header could still show the answer of the case before.
        f.server->sealedConversations = c.sealed ? std::set<std::int64_t>{kChat} : std::set<std::int64_t>{};
        c.ask();
        EXPECT_EQ(subtitle(), c.said);
    }
}
