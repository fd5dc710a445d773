// How the session turns the read model and the server's lists into the store's records.
#include <gtest/gtest.h>

#include "app/App/ConversationFeed.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;

// Builds a row with a fixed time and 4 unread. The time ends in 123 ms so that a conversion
// dropping the fraction would be noticed, and a peer of 0 stands for no known peer.
DBConversation conversationRow(std::int64_t id, std::int32_t type, std::string title, std::int64_t peer = 0) {
    DBConversation c;
    c.conversationId = id;
    c.convType = type;
    c.title = std::move(title);
    c.peerUserId = peer;
    c.lastMessageAtMs = 1'700'000'000'123;
    c.unreadCount = 4;
    return c;
}

TEST(ConversationFeed, StoredRowsBecomeRecords) {
    // Type 2 is a group. The last argument, 7, is the current user throughout these checks, and
    // nullopt means there is no last message to preview.
    const auto group = ConversationFeed::conversationSummary(conversationRow(5, 2, "Team"), std::nullopt, 7);
    EXPECT_EQ(group.kind, ConversationKind::group);
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(group.avatarKey, "group:work");
    EXPECT_EQ(group.memberCount, 2);
    EXPECT_EQ(group.unreadCount, 4);
    EXPECT_DOUBLE_EQ(group.lastMessageAt.timeIntervalSince1970(), 1'700'000'000.123);

    auto untitled = conversationRow(6, 1, "", 9);
    // A time of 0 has to become the distant past, far before 1970, rather than the epoch itself.
    untitled.lastMessageAtMs = 0;
    // The sender is 7, the current user, which is what puts 你: in front of the preview. The empty
    // title falls back to 聊天.
    const auto direct = ConversationFeed::conversationSummary(untitled, storedText(1, 6, 7, 1, "我说的"), 7);
    EXPECT_EQ(direct.kind, ConversationKind::direct);
    EXPECT_EQ(direct.title, "聊天");
    EXPECT_EQ(direct.peerUserID, 9) << "the peer is carried, so the chat is found by it";
    EXPECT_EQ(direct.avatarKey, "direct:9");
    EXPECT_EQ(direct.preview, "你: 我说的");
    EXPECT_LT(direct.lastMessageAt.timeIntervalSince1970(), -6e10) << "the distant past";
    EXPECT_EQ(ConversationFeed::conversationSummary(conversationRow(7, 0, "x"), std::nullopt, 7).avatarKey, "direct:default");

    auto recalled = storedText(2, 6, 8, 2, "gone");
    // Recalling replaces the kind and the text, while the edit time and the reply target still
    // come through; 5000 ms becomes Date(5).
    recalled.recalled = true;
    recalled.editedAtMs = 5000;
    recalled.parentMessageId = 1;
    const auto r = ConversationFeed::chatMessage(recalled, 7);
    EXPECT_EQ(r.kind, MessageKind::system);
    EXPECT_EQ(r.text, "消息已撤回");
    EXPECT_EQ(r.owner, MessageOwner::other);
    // Another person's message counts as delivered, while the user's own below counts as sent.
    EXPECT_EQ(r.status, MessageStatus::delivered);
    EXPECT_EQ(r.editedAt, Date(5));
    EXPECT_EQ(r.replyToMessageID, 1);
    const auto mine = ConversationFeed::chatMessage(storedText(3, 6, 7, 3, "hi"), 7);
    EXPECT_EQ(mine.status, MessageStatus::sent);
    EXPECT_FALSE(mine.editedAt || mine.replyToMessageID);
    // With no user, only sender 0 is mine.
    EXPECT_EQ(ConversationFeed::chatMessage(storedText(4, 6, 0, 4, "x"), 0).owner, MessageOwner::mine);

    // A sealed body that could not be opened shows the placeholder, never its bytes.
    auto sealed = storedText(5, 6, 8, 5, "");
    sealed.payload = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
    sealed.nonce = Bytes(12, 7);
    // Leaves no decoded text while payload and nonce are present, which is the state the
    // placeholder is for.
    sealed.decodedText.reset();
    EXPECT_EQ(ConversationFeed::chatMessage(sealed, 7).text, "[加密消息]");
}

TEST(ConversationFeed, ServerListRowsTakeKindsTitlesAndAvatarsFromFriends) {
    // With both set, the remark is shown instead of the nickname. The avatar path has its spaces
    // trimmed and is joined to the server's root, without the path part of the base address.
    FriendSummary friendWithRemark;
    friendWithRemark.userID = 9;
    friendWithRemark.nickname = "Nine";
    friendWithRemark.remark = "老九";
    friendWithRemark.avatarURL = " /uploads/nine.png ";
    FriendSummary plain;
    plain.userID = 10;
    // No remark and an empty nickname: the empty name is kept rather than replaced, which the
    // title check further down relies on.
    plain.nickname = "";
    plain.avatarURL = "https://cdn.example/ten.png";
    const std::string base = "http://127.0.0.1:18090/v1/rpc";
    const auto p9 = ConversationFeed::participant(friendWithRemark, base);
    const auto p10 = ConversationFeed::participant(plain, base);
    EXPECT_EQ(p9, (ChatParticipant{9, "老九", "user_9", "http://127.0.0.1:18090/uploads/nine.png", false, false}));
    EXPECT_EQ(p10.nickname, "");
    EXPECT_EQ(p10.avatarURL, "https://cdn.example/ten.png");
    // Keyed by user id, which is how a conversation's peer is matched to a friend.
    const std::map<std::int64_t, ChatParticipant> friends{{9, p9}, {10, p10}};

    ConvSummary c;
    c.conversationID = 50;
    c.peerUserID = 9;
    c.memberCount = 2;
    c.unreadCount = 3;
    const auto named = ConversationFeed::serverSummary(c, friends, std::nullopt, 0);
    EXPECT_EQ(named.kind, ConversationKind::direct);
    EXPECT_EQ(named.title, "老九");
    EXPECT_EQ(named.avatarKey, "direct:9");
    EXPECT_EQ(named.avatarURL, "http://127.0.0.1:18090/uploads/nine.png");
    EXPECT_EQ(named.unreadCount, 3);
    // The same summary is changed in place from here on, so the kind cases below still have peer
    // 11.
    c.peerUserID = 10;
    EXPECT_EQ(ConversationFeed::serverSummary(c, friends, std::nullopt, 0).title, "") << "a friend with an empty nickname";
    // 11 is not among the friends, so the title falls back to 聊天 and there is no avatar address. A
    // known friend with an empty name, as just above, gets no such fallback.
    c.peerUserID = 11;
    EXPECT_EQ(ConversationFeed::serverSummary(c, friends, std::nullopt, 0).title, "聊天");
    EXPECT_EQ(ConversationFeed::serverSummary(c, friends, std::nullopt, 0).avatarURL, "");

    struct KindCase {
        std::int32_t displayKind;
        bool isGroup;
        ConversationKind kind;
        std::string avatarKey;
    };
    // A displayKind of 1 or 2 decides the kind, and 0 leaves it to isGroup. The avatar key follows
    // isGroup alone, so the second row is a group with a direct avatar.
    for (const auto& k : std::vector<KindCase>{{1, true, ConversationKind::discussion, "group:work"},
                                               {2, false, ConversationKind::group, "direct:11"},
                                               {0, true, ConversationKind::group, "group:work"},
                                               {0, false, ConversationKind::direct, "direct:11"}}) {
        c.displayKind = k.displayKind;
        c.isGroup = k.isGroup;
        const auto s = ConversationFeed::serverSummary(c, friends, std::nullopt, 0);
        EXPECT_EQ(s.kind, k.kind) << k.displayKind;
        EXPECT_EQ(s.isGroup, k.isGroup);
        EXPECT_EQ(s.avatarKey, k.avatarKey);
    }
    // Without a user id no preview is the user's own.
    EXPECT_EQ(ConversationFeed::serverSummary(c, friends, storedText(1, 50, 7, 1, "hello"), 0).preview, "hello");
    // The same message, now with user 7 as the sender, gets the prefix.
    EXPECT_EQ(ConversationFeed::serverSummary(c, friends, storedText(1, 50, 7, 1, "hello"), 7).preview, "你: hello");
}

// Joins the test framework's fixture with the store support, so each test can call makeStore() on
// its own set of stores.
class ConversationFeedReload : public ::testing::Test, public StoreFixture {};

TEST_F(ConversationFeedReload, AReloadHandsOverVisibleConversationsAndTheirNewest200Messages) {
    LocalDatabase db(std::nullopt);
    auto hidden = conversationRow(20, 1, "hidden");
    hidden.isHidden = true;
    db.upsertConversation(conversationRow(10, 1, "Bob", 2));
    db.upsertConversation(hidden);
    db.upsertConversation(conversationRow(105, 1, "legacy sample"));
    // Writes 205 messages, five over the limit of 200, so m1 to m5 fall away and m6 is the oldest
    // left. Odd numbers come from the peer, 2, and even ones from the user, 7.
    for (std::int64_t seq = 1; seq <= 205; ++seq) db.upsertMessage(storedText(1000 + seq, 10, seq % 2 ? 2 : 7, seq, "m" + std::to_string(seq)));
    db.upsertMessage(storedText(3000, 20, 2, 1, "in hidden"));

    auto store = makeStore();
    // Holds the database by reference, so the store may ask for messages only while db exists.
    store->setMessageSource([&db](std::int64_t id) { return ConversationFeed::storedMessages(db, id, 7); });
    // Returns how many conversations and how many messages were handed over. No chat has been
    // opened yet, so only the conversation count can be above 0.
    const auto [listedOnly, noMessages] = ConversationFeed::reload(db, *store, 7);
    EXPECT_EQ(listedOnly, 1u) << "hidden rows and the legacy samples are not handed over";
    EXPECT_EQ(noMessages, 0u) << "no chat is open";
    store->openConversation(10);
    // Opens the hidden chat as well, to show that being open is not enough to get its messages
    // handed over.
    store->openConversation(20);
    const auto [conversations, messages] = ConversationFeed::reload(db, *store, 7);
    EXPECT_EQ(conversations, 1u);
    EXPECT_EQ(messages, 200u) << "the newest 200 of the open chat, none of the hidden one";
    const auto visible = store->visibleMessages(10);
    ASSERT_EQ(visible.size(), 200u);
    EXPECT_EQ(visible.front().text, "m6");
    EXPECT_EQ(visible.back().text, "m205");
    // Message 205 is odd and so from the peer, which is why the preview carries no 你: prefix.
    EXPECT_EQ(findConversation(*store, 10)->preview, "m205");
    EXPECT_EQ(store->visibleMessages(20).size(), 0u);
    // Passing true counts hidden rows too: of the three written, 10 and 20 remain.
    EXPECT_TRUE(db.conversations(true).size() == 2) << "the legacy sample was purged from the database";
}

TEST_F(ConversationFeedReload, ClearingAChatsHistoryTakesItFromTheDatabaseOfThatChatOnly) {
    // Shared, because both the store and its message source keep hold of the database.
    auto db = std::make_shared<LocalDatabase>(std::nullopt);
    db->upsertConversation(conversationRow(10, 1, "Bob", 2));
    db->upsertConversation(conversationRow(11, 1, "Carol", 3));
    for (std::int64_t seq = 1; seq <= 3; ++seq) {
        db->upsertMessage(storedText(100 + seq, 10, 2, seq, "bob " + std::to_string(seq)));
        db->upsertMessage(storedText(200 + seq, 11, 3, seq, "carol " + std::to_string(seq)));
    }
    auto store = makeStore();
    // Gives the store the database for user 7, so that clearing a chat can delete its rows as well
    // as empty the list in memory.
    store->attach(nullptr, 7, db);
    store->setMessageSource([db](std::int64_t id) { return ConversationFeed::storedMessages(*db, id, 7); });
    ConversationFeed::reload(*db, *store, 7);
    store->openConversation(10);
    store->openConversation(11);
    // Makes sure there is something to clear; without it, the empty checks below could pass for
    // the wrong reason.
    ASSERT_EQ(store->visibleMessages(10).size(), 3u);

    store->clearMessages(10);
    EXPECT_TRUE(store->visibleMessages(10).empty());
    // Looks in the database itself, since an empty list in the store alone would be refilled by
    // the next reload.
    EXPECT_TRUE(db->messages(10, 200).empty());
    EXPECT_EQ(db->messages(11, 200).size(), 3u) << "another chat keeps its history";
    // The next read-model change does not bring the cleared rows back.
    ConversationFeed::reload(*db, *store, 7);
    EXPECT_TRUE(store->visibleMessages(10).empty());
    // The other chat keeps its texts and their order through both the clearing and the second
    // reload.
    EXPECT_EQ(texts(store->visibleMessages(11)), (std::vector<std::string>{"carol 1", "carol 2", "carol 3"}));
}

} // namespace
} // namespace zuno
