// The bootstrap engine against the fake server's world over a real loopback connection: an empty
// database is filled from the lists and the history, and a later run fetches only what is new.
#include <gtest/gtest.h>

#include <map>

#include "core/Messaging/MessageReconciler.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Sync/SyncEngineTestSupport.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

namespace zuno {
namespace {

using namespace zuno::apitest;
using namespace zuno::synctest;

class SyncEngineWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::installFakeApiRoutes(server, world);
        alice = world.addUser("alice", "Alice");
        bob = world.addUser("bob", "Bob");
        carol = world.addUser("carol", "Carol");
        world.makeFriends(alice, bob);
        world.makeFriends(alice, carol);
        world.setRemark(alice, bob, "Bobby");
        keyMap = std::make_shared<std::map<std::int64_t, Bytes>>();
        aliceKeys = std::make_shared<ScriptedKeys>(keyMap);
        bobKeys = std::make_shared<ScriptedKeys>(keyMap);
        a = connectClient(server, world.tokenFor(alice), aliceKeys, std::make_shared<MessageReconciler>());
        b = connectClient(server, world.tokenFor(bob), bobKeys, std::make_shared<MessageReconciler>());
        db = std::make_shared<LocalDatabase>(std::nullopt);
    }
    void TearDown() override {
        for (auto& e : engines) stopAndWait(*e);
        closeClient(a);
        closeClient(b);
    }

    // One bootstrap of a fresh engine over Alice's client, run to its end.
    void bootstrapOnce() {
        auto engine = std::make_shared<SyncEngine>();
        engines.push_back(engine);
        engine->start(a, db);
        awaitBootstrap(*engine);
    }

    void sendPlain(std::int64_t from, std::int64_t conv, int count) {
        for (int i = 0; i < count; ++i) {
            world.sendMessage(from, conv, 1, bytesOf("m" + std::to_string(i)), {}, 0, SendDraft::newClientMsgID());
        }
    }

    test::FakeServer server;
    fake::FakeWorld world;
    std::int64_t alice = 0, bob = 0, carol = 0;
    std::shared_ptr<std::map<std::int64_t, Bytes>> keyMap;
    std::shared_ptr<ScriptedKeys> aliceKeys, bobKeys;
    std::shared_ptr<ZunoClient> a, b;
    std::shared_ptr<LocalDatabase> db;
    std::vector<std::shared_ptr<SyncEngine>> engines;
};

TEST_F(SyncEngineWorldTest, EmptyDatabaseIsFilledFromTheListsAndTheHistoryNewestPageFirst) {
    // 120 messages: three pages of 50, 50 and 20, fetched from the newest down.
    const std::int64_t busy = world.directConversation(alice, carol);
    const auto first = world.sendMessage(carol, busy, 1, bytesOf("first"), {}, 0, "c-first");
    sendPlain(alice, busy, 118);
    const auto reply = world.sendMessage(carol, busy, 1, bytesOf("re"), {}, first.id, "c-reply");
    world.recall(alice, world.history(alice, busy, 0, 2)[0].id); // seq 119
    world.edit(carol, reply.id, bytesOf("re!"));

    // A sealed text, and one whose bytes read as nothing.
    const std::int64_t secret = test::runTask(b->createDirectConversation(alice));
    (*keyMap)[secret] = key32(5);
    const std::string hello = "你好, Alice";
    auto draft = SendDraft::make(secret, hello, std::nullopt, std::nullopt);
    test::runTask(b->sendText(draft));
    world.sendMessage(bob, secret, 1, Bytes{0xff, 0xfe, 0x00, 0x01}, {}, 0, "c-junk");

    // A group with no messages yet is written but never asked for history.
    world.createGroup(alice, "Team", {bob, carol});

    bootstrapOnce();

    // Conversations, as the server lists them.
    const auto rows = db->conversations(true);
    const auto listed = world.conversationsOf(alice);
    ASSERT_EQ(rows.size(), listed.size());
    std::map<std::int64_t, DBConversation> byID;
    for (const auto& r : rows) byID[r.conversationId] = r;
    const DBConversation& busyRow = byID.at(busy);
    EXPECT_EQ(busyRow.convType, 1);
    EXPECT_EQ(busyRow.peerUserId, carol);
    EXPECT_EQ(busyRow.title, "Carol");
    EXPECT_EQ(busyRow.lastMessageSeq, 120);
    EXPECT_EQ(busyRow.lastMessageAtMs, world.message(reply.id)->sentAtMs);
    EXPECT_EQ(busyRow.lastMessagePreview, "");
    EXPECT_EQ(busyRow.unreadCount, 2);
    const auto groupRow = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.convType == 2; });
    ASSERT_NE(groupRow, rows.end());
    EXPECT_EQ(groupRow->title, "Team");
    EXPECT_EQ(groupRow->lastMessageSeq, 0);
    EXPECT_GT(groupRow->groupId, 0);

    // History: every message of the busy conversation, newest page first, each bound the lowest
    // seq of the page before.
    EXPECT_EQ(boundsFor(server, busy), (std::vector<std::int64_t>{0, 71, 21}));
    EXPECT_EQ(seqsOf(*db, busy), seqRange(1, 120));
    EXPECT_EQ(db->getSyncCursor(busy), 120);
    for (const auto& h : historyRequests(server)) EXPECT_EQ(h.limit, SyncEngine::historyPageLimit);
    const auto stored = db->messages(busy, 200);
    const DBMessage& firstRow = stored.front();
    EXPECT_EQ(firstRow.messageId, first.id);
    EXPECT_EQ(firstRow.senderId, carol);
    EXPECT_EQ(firstRow.sentAtMs, first.sentAtMs);
    EXPECT_EQ(firstRow.decodedText, "first");
    EXPECT_EQ(firstRow.editedAtMs, 0);
    EXPECT_EQ(firstRow.parentMessageId, 0);
    EXPECT_TRUE(stored[118].recalled);
    const DBMessage& replyRow = stored.back();
    EXPECT_EQ(replyRow.parentMessageId, first.id);
    EXPECT_EQ(replyRow.editedAtMs, world.message(reply.id)->editedAtMs);
    EXPECT_GT(replyRow.editedAtMs, 0);
    EXPECT_EQ(replyRow.decodedText, "re!");

    // The sealed text is kept sealed with its plaintext for search; unreadable bytes get none.
    const auto secretRows = db->messages(secret, 10);
    ASSERT_EQ(secretRows.size(), 2u);
    EXPECT_EQ(secretRows[0].decodedText, hello);
    EXPECT_EQ(std::search(secretRows[0].payload.begin(), secretRows[0].payload.end(), hello.begin(), hello.end()),
              secretRows[0].payload.end());
    EXPECT_TRUE(secretRows[0].nonce.empty());
    EXPECT_EQ(secretRows[1].payload, (Bytes{0xff, 0xfe, 0x00, 0x01}));
    EXPECT_FALSE(secretRows[1].decodedText);
    EXPECT_EQ(db->searchMessages("Alice", 0).size(), 1u);

    // Conversations without messages are not asked for.
    EXPECT_EQ(historyRequests(server).size(), 4u);

    // Friends: a users row and a friendships row each, with no owner.
    const auto users = rowsOf<DBUser>(*db);
    EXPECT_EQ(users, (std::vector<DBUser>{{bob, "Bob", "", 0}, {carol, "Carol", "", 0}}));
    const auto friendships = rowsOf<DBFriendship>(*db);
    ASSERT_EQ(friendships.size(), 2u);
    for (const auto& f : friendships) {
        EXPECT_EQ(f.userId, 0);
        EXPECT_EQ(f.status, 1);
        EXPECT_GT(f.acceptedAtMs, 0);
    }
    const auto toBob = std::find_if(friendships.begin(), friendships.end(), [&](const auto& f) { return f.friendId == bob; });
    ASSERT_NE(toBob, friendships.end());
    EXPECT_EQ(toBob->remark, "Bobby");
}

TEST_F(SyncEngineWorldTest, LaterRunFetchesDownToTheStoredCursorOnly) {
    const std::int64_t busy = world.directConversation(alice, bob);
    const std::int64_t quiet = world.directConversation(alice, carol);
    sendPlain(bob, busy, 120);
    sendPlain(carol, quiet, 3);
    bootstrapOnce();
    ASSERT_EQ(db->getSyncCursor(busy), 120);
    ASSERT_EQ(db->getSyncCursor(quiet), 3);
    const auto before = historyRequests(server).size();

    // 60 new messages: the newest page, then one page that reaches the cursor.
    sendPlain(alice, busy, 60);
    bootstrapOnce();
    const auto requests = historyRequests(server);
    const std::vector<HistoryRequest> second(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end());
    EXPECT_EQ(second, (std::vector<HistoryRequest>{{busy, 0, 50}, {busy, 131, 50}}));
    EXPECT_EQ(seqsOf(*db, busy), seqRange(1, 180));
    EXPECT_EQ(db->getSyncCursor(busy), 180);
    EXPECT_EQ(db->getSyncCursor(quiet), 3);

    // Nothing new: no history request at all.
    bootstrapOnce();
    EXPECT_EQ(historyRequests(server).size(), requests.size());
}

} // namespace
} // namespace zuno
