// The bootstrap engine against a scripted server: cursor lifting, which conversations are
// backfilled, short and empty pages, failures of calls and writes, the limit of four backfills
// at a time, cancellation and the event drain.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Messaging/MessageReconciler.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Sync/SyncEngineTestSupport.hpp"

namespace zuno {
namespace {

using namespace zuno::apitest;
using namespace zuno::synctest;
using C = BinlogCodec;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the scripted server holds and answers; handlers run on the server's thread.
struct Script {
    struct Pull {
        std::int64_t conversationID;
        std::int64_t bound;
        Clock::time_point at;
    };

    std::mutex mutex;
    std::vector<ConvSummary> conversations;
    std::vector<FriendSummary> friends;
    std::map<std::int64_t, std::int64_t> lastSeq; // conversation -> messages 1 ... lastSeq
    std::map<std::int64_t, milliseconds> delays;  // per conversation, for every page
    std::set<std::int64_t> failFirstPage;
    std::set<std::int64_t> failLaterPages;
    bool ignoreBound = false;
    std::int32_t listStatus = 200;
    std::int32_t friendsStatus = 200;
    std::vector<Pull> pulls;

    static std::int64_t messageID(std::int64_t conv, std::int64_t seq) { return conv * 10000 + seq; }
};

Bytes encodeConversations(const std::vector<ConvSummary>& list) {
    Bytes out;
    C::appendVarint(out, static_cast<std::int64_t>(list.size()));
    for (const auto& c : list) {
        C::appendVarint(out, c.conversationID);
        C::appendString(out, c.title);
        C::appendVarint(out, c.peerUserID);
        C::appendBool(out, c.isGroup);
        C::appendVarint(out, c.displayKind);
        C::appendVarint(out, c.groupID);
        C::appendString(out, c.preview);
        C::appendVarint(out, c.memberCount);
        C::appendString(out, c.avatarKey);
        C::appendVarint(out, c.lastMessageAt.milliseconds());
        C::appendVarint(out, c.lastMessageSeq);
        C::appendVarint(out, c.unreadCount);
        C::appendBool(out, c.isPinned);
        C::appendBool(out, c.isMuted);
        C::appendBool(out, c.isHidden);
        C::appendVarint(out, c.clearedUntilSeq);
    }
    return out;
}

Bytes encodeFriends(const std::vector<FriendSummary>& list) {
    Bytes out;
    C::appendVarint(out, static_cast<std::int64_t>(list.size()));
    for (const auto& f : list) {
        C::appendVarint(out, f.userID);
        C::appendString(out, f.nickname);
        C::appendString(out, f.avatarURL);
        C::appendVarint(out, f.onlineStatus);
        C::appendVarint(out, f.friendshipID);
        C::appendString(out, f.remark);
        C::appendVarint(out, f.status);
        C::appendVarint(out, f.acceptedAt.milliseconds());
    }
    return out;
}

// Messages below the bound (0: the newest), the newest `limit`, oldest first.
Bytes encodePage(std::int64_t conv, std::int64_t lastSeq, std::int64_t bound, std::int64_t limit) {
    const std::int64_t top = bound > 0 ? std::min(lastSeq, bound - 1) : lastSeq;
    const std::int64_t bottom = std::max<std::int64_t>(1, top - limit + 1);
    Bytes out;
    C::appendVarint(out, top >= bottom ? top - bottom + 1 : 0);
    for (std::int64_t seq = bottom; seq <= top; ++seq) {
        C::appendVarint(out, Script::messageID(conv, seq));
        C::appendVarint(out, seq);
        C::appendVarint(out, 7);
        C::appendVarint(out, 1'700'000'000'000 + seq * 1000);
        C::appendVarint(out, 1);
        C::appendBytes(out, bytesOf("m" + std::to_string(seq)));
        C::appendBool(out, false);
        C::appendVarint(out, 0);
        C::appendVarint(out, 0);
    }
    return out;
}

ConvSummary summary(std::int64_t id, std::int64_t lastSeq, std::int64_t clearedUntil = 0, bool hidden = false) {
    ConvSummary s;
    s.conversationID = id;
    s.title = "c" + std::to_string(id);
    s.peerUserID = id + 1;
    s.lastMessageAt = Date::fromMilliseconds(1'700'000'000'000 + lastSeq * 1000);
    s.lastMessageSeq = lastSeq;
    s.isHidden = hidden;
    s.clearedUntilSeq = clearedUntil;
    return s;
}

class SyncEngineScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto script = this->script;
        server.handle("conv", "list", [script](const test::FakeRequest&) {
            std::lock_guard lock(script->mutex);
            if (script->listStatus != 200) return test::FakeReply::status(script->listStatus);
            return test::FakeReply::ok(encodeConversations(script->conversations));
        });
        server.handle("friend", "list", [script](const test::FakeRequest&) {
            std::lock_guard lock(script->mutex);
            if (script->friendsStatus != 200) return test::FakeReply::status(script->friendsStatus);
            return test::FakeReply::ok(encodeFriends(script->friends));
        });
        server.handle("im", "pull_history", [script](const test::FakeRequest& request) {
            BinlogReader reader(request.envelope.data);
            const std::int64_t conv = reader.readVarint();
            const std::int64_t bound = reader.readVarint();
            const std::int64_t limit = reader.readVarint();
            std::lock_guard lock(script->mutex);
            script->pulls.push_back({conv, bound, Clock::now()});
            const bool fails = bound == 0 ? script->failFirstPage.count(conv) : script->failLaterPages.count(conv);
            auto reply = fails ? test::FakeReply::status(500)
                               : test::FakeReply::ok(encodePage(conv, script->lastSeq[conv],
                                                                script->ignoreBound ? 0 : bound, limit));
            const auto delay = script->delays.find(conv);
            if (delay != script->delays.end()) return std::move(reply).after(delay->second);
            return reply;
        });
        reconciler = std::make_shared<MessageReconciler>();
        client = connectClient(server, "token", nullptr, reconciler);
        db = std::make_shared<LocalDatabase>(std::nullopt);
        engine = std::make_shared<SyncEngine>();
    }
    void TearDown() override {
        stopAndWait(*engine);
        closeClient(client);
    }

    void addConversation(const ConvSummary& s, std::int64_t serverLastSeq) {
        std::lock_guard lock(script->mutex);
        script->conversations.push_back(s);
        script->lastSeq[s.conversationID] = serverLastSeq;
    }
    void addConversation(const ConvSummary& s) { addConversation(s, s.lastMessageSeq); }

    std::vector<Script::Pull> pulls() {
        std::lock_guard lock(script->mutex);
        return script->pulls;
    }
    std::vector<std::int64_t> bounds(std::int64_t conv) {
        std::vector<std::int64_t> out;
        for (const auto& p : pulls()) {
            if (p.conversationID == conv) out.push_back(p.bound);
        }
        return out;
    }

    void runBootstrap() {
        engine->start(client, db);
        awaitBootstrap(*engine);
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    test::FakeServer server;
    std::shared_ptr<MessageReconciler> reconciler;
    std::shared_ptr<ZunoClient> client;
    std::shared_ptr<LocalDatabase> db;
    std::shared_ptr<SyncEngine> engine;
};

TEST_F(SyncEngineScriptedTest, ListedConversationsLiftCursorsToTheClearedPointAndOnlyThoseBehindAreBackfilled) {
    struct Case {
        std::int64_t id;
        ConvSummary listed;
        std::int64_t storedCursor; // -1: no cursor row
        std::int64_t cursorAfter;
        std::vector<std::int64_t> bounds;
        std::vector<std::int64_t> seqsAfter;
    };
    const std::vector<Case> cases = {
        // Cleared up to 5: a cursor of 3 is lifted to 5 and only 6 ... 20 are fetched.
        {1, summary(1, 20, 5), 3, 20, {0}, seqRange(6, 20)},
        // A cursor above the cleared point stays and bounds the fetch.
        {2, summary(2, 20, 5), 10, 20, {0}, seqRange(11, 20)},
        // Up to date, no messages at all, or hidden: written, not backfilled.
        {3, summary(3, 20, 5), 20, 20, {}, {}},
        {4, summary(4, 0), -1, 0, {}, {}},
        {5, summary(5, 20, 0, true), -1, 0, {}, {}},
        // No cursor row yet: the whole history.
        {6, summary(6, 20), -1, 20, {0}, seqRange(1, 20)},
    };
    for (const auto& c : cases) {
        addConversation(c.listed);
        if (c.storedCursor >= 0) db->updateSyncCursor(c.id, c.storedCursor);
    }

    runBootstrap();

    for (const auto& c : cases) {
        SCOPED_TRACE("conversation " + std::to_string(c.id));
        EXPECT_EQ(db->getSyncCursor(c.id), c.cursorAfter);
        EXPECT_EQ(bounds(c.id), c.bounds);
        EXPECT_EQ(seqsOf(*db, c.id), c.seqsAfter);
    }
    // Every listed conversation has its row, the hidden one included.
    const auto rows = db->conversations(true);
    ASSERT_EQ(rows.size(), cases.size());
    EXPECT_EQ(db->conversations(false).size(), cases.size() - 1);
    DBConversation expected{1, 1, 2, 0, "", 1'700'000'020'000, 0, "c1", false, 0, false, false, 20, 5};
    EXPECT_EQ(rows.front(), expected);
}

TEST_F(SyncEngineScriptedTest, ShortOrEmptyFirstPageEndsTheBackfill) {
    // The server holds 49 of the 60 the list announced: one short page.
    addConversation(summary(1, 60), 49);
    // The list announces messages the server does not hand out.
    addConversation(summary(2, 30), 0);
    db->updateSyncCursor(2, 4);

    runBootstrap();

    EXPECT_EQ(bounds(1), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(seqsOf(*db, 1), seqRange(1, 49));
    EXPECT_EQ(db->getSyncCursor(1), 49);
    EXPECT_EQ(bounds(2), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(db->getSyncCursor(2), 4);
}

TEST_F(SyncEngineScriptedTest, ServerThatIgnoresTheBoundCannotKeepTheBackfillGoing) {
    addConversation(summary(1, 200));
    script->ignoreBound = true;

    runBootstrap();

    // The second page came back from the same place: the backfill ends, the range is not whole.
    EXPECT_EQ(bounds(1), (std::vector<std::int64_t>{0, 151}));
    EXPECT_EQ(seqsOf(*db, 1), seqRange(151, 200));
    EXPECT_EQ(db->getSyncCursor(1), 0);
}

TEST_F(SyncEngineScriptedTest, FailedListCallsEndOnlyTheirOwnStep) {
    struct Case {
        const char* name;
        std::int32_t listStatus;
        std::int32_t friendsStatus;
    };
    for (const Case c : {Case{"conversation list fails", 500, 200}, Case{"friend list fails", 200, 503}}) {
        SCOPED_TRACE(c.name);
        stopAndWait(*engine);
        engine = std::make_shared<SyncEngine>();
        db = std::make_shared<LocalDatabase>(std::nullopt);
        {
            std::lock_guard lock(script->mutex);
            script->conversations = {summary(1, 10)};
            script->lastSeq = {{1, 10}};
            script->listStatus = c.listStatus;
            script->friendsStatus = c.friendsStatus;
            script->friends = {FriendSummary{7, "Gus", "https://a/g.png", 1, 70, "", 1, Date::fromMilliseconds(5000)}};
        }
        // Without the list, the history step works on the rows already stored.
        if (c.listStatus != 200) db->upsertConversation(DBConversation{1, 1, 2, 0, "", 0, 0, "c1", false, 0, false, false, 10, 0});

        runBootstrap();

        EXPECT_EQ(db->conversations(true).size(), 1u);
        EXPECT_EQ(seqsOf(*db, 1), seqRange(1, 10));
        EXPECT_EQ(db->getSyncCursor(1), 10);
        const bool friendsListed = c.friendsStatus == 200;
        const std::vector<DBUser> users = {{7, "Gus", "https://a/g.png", 1}};
        const std::vector<DBFriendship> friendships = {{70, 0, 7, "", 1, 5000}};
        EXPECT_EQ(rowsOf<DBUser>(*db), friendsListed ? users : std::vector<DBUser>{});
        EXPECT_EQ(rowsOf<DBFriendship>(*db), friendsListed ? friendships : std::vector<DBFriendship>{});
    }
}

TEST_F(SyncEngineScriptedTest, FailedHistoryCallEndsThatConversationAndLeavesItsCursorForTheNextRun) {
    addConversation(summary(1, 120)); // fails on its second page
    addConversation(summary(2, 30));  // fails at once
    addConversation(summary(3, 30));
    script->failLaterPages = {1};
    script->failFirstPage = {2};

    runBootstrap();

    // The newest page of 1 is kept, but its cursor does not claim the part never fetched.
    EXPECT_EQ(bounds(1), (std::vector<std::int64_t>{0, 71}));
    EXPECT_EQ(seqsOf(*db, 1), seqRange(71, 120));
    EXPECT_EQ(db->getSyncCursor(1), 0);
    EXPECT_TRUE(seqsOf(*db, 2).empty());
    EXPECT_EQ(db->getSyncCursor(2), 0);
    EXPECT_EQ(seqsOf(*db, 3), seqRange(1, 30));
    EXPECT_EQ(db->getSyncCursor(3), 30);

    // Once the server answers, the next run fetches the rest.
    script->failLaterPages.clear();
    script->failFirstPage.clear();
    runBootstrap();
    EXPECT_EQ(seqsOf(*db, 1), seqRange(1, 120));
    EXPECT_EQ(db->getSyncCursor(1), 120);
    EXPECT_EQ(db->getSyncCursor(2), 30);
}

// A cursor that cannot be read is no cursor of 0: fetching from 0 would bring back the messages
// cleared below it.
TEST_F(SyncEngineScriptedTest, UnreadableCursorSkipsTheBackfill) {
    addConversation(summary(1, 20, 5));
    executeSQL(*db, "DROP TABLE sync_cursors");

    runBootstrap();

    EXPECT_EQ(db->conversations().size(), 1u);
    EXPECT_TRUE(bounds(1).empty());
    EXPECT_TRUE(seqsOf(*db, 1).empty());
}

TEST_F(SyncEngineScriptedTest, FailedWritesAreSkippedAndAMissingMessageKeepsTheCursorDown) {
    addConversation(summary(1, 5));
    addConversation(summary(2, 5));
    script->friends = {FriendSummary{7, "Gus", "", 0, 70, "", 1, Date()}, FriendSummary{8, "Hal", "", 0, 80, "", 1, Date()}};
    executeSQL(*db, "CREATE TRIGGER refuse_user BEFORE INSERT ON users WHEN NEW.user_id = 7 "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                    "CREATE TRIGGER refuse_message BEFORE INSERT ON messages WHEN NEW.message_id = " +
                        std::to_string(Script::messageID(1, 3)) + " BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    runBootstrap();

    EXPECT_EQ(rowsOf<DBUser>(*db), (std::vector<DBUser>{{8, "Hal", "", 0}}));
    EXPECT_EQ(rowsOf<DBFriendship>(*db).size(), 2u);
    EXPECT_EQ(seqsOf(*db, 1), (std::vector<std::int64_t>{1, 2, 4, 5}));
    // Seq 3 is not stored, so the conversation does not count as synchronised past it.
    EXPECT_EQ(db->getSyncCursor(1), 0);
    EXPECT_EQ(seqsOf(*db, 2), seqRange(1, 5));
    EXPECT_EQ(db->getSyncCursor(2), 5);
}

TEST_F(SyncEngineScriptedTest, AtMostFourConversationsAreBackfilledAtATime) {
    // One short page each; the first answers soon, the second later, the rest much later.
    const std::map<std::int64_t, milliseconds> delays = {{1, milliseconds(10)},  {2, milliseconds(80)},
                                                         {3, milliseconds(300)}, {4, milliseconds(300)},
                                                         {5, milliseconds(300)}, {6, milliseconds(0)}};
    for (const auto& [id, delay] : delays) addConversation(summary(id, 3));
    script->delays = delays;

    runBootstrap();

    const auto p = pulls();
    ASSERT_EQ(p.size(), 6u);
    std::vector<std::int64_t> order;
    for (const auto& x : p) order.push_back(x.conversationID);
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    // The fifth starts once the first has its answer, the sixth once the second has.
    EXPECT_GE(p[4].at, p[0].at + delays.at(1));
    EXPECT_GE(p[5].at, p[1].at + delays.at(2));
    // ... and neither waits for the slow ones.
    EXPECT_LT(p[4].at, p[2].at + delays.at(3));
    EXPECT_LT(p[5].at, p[2].at + delays.at(3));
    for (std::int64_t id = 1; id <= 6; ++id) EXPECT_EQ(db->getSyncCursor(id), 3);
}

TEST_F(SyncEngineScriptedTest, StopLetsThePageInFlightLandAndFetchesNoMore) {
    // Stopping an engine that never started does nothing.
    engine->stop();
    EXPECT_FALSE(engine->bootstrapTask());
    EXPECT_FALSE(engine->eventTask());

    addConversation(summary(1, 120));
    script->delays = {{1, milliseconds(200)}};
    engine->start(client, db);
    ASSERT_TRUE(runUntil([&] { return pulls().size() == 1; }, std::chrono::seconds(5)));
    ASSERT_TRUE(runUntil([&] { return reconciler->subscriberCount() == 1; }, std::chrono::seconds(5)));
    engine->stop();
    awaitBootstrap(*engine);
    test::runTask(engine->eventTask()->wait());

    EXPECT_EQ(bounds(1), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(seqsOf(*db, 1), seqRange(71, 120));
    EXPECT_EQ(db->getSyncCursor(1), 0);
    EXPECT_TRUE(engine->bootstrapTask()->isCancelled());
    EXPECT_TRUE(engine->eventTask()->isFinished());
    EXPECT_EQ(reconciler->subscriberCount(), 0u);

    // A later run picks up where the history is still missing.
    script->delays.clear();
    runBootstrap();
    EXPECT_EQ(seqsOf(*db, 1), seqRange(1, 120));
    EXPECT_EQ(db->getSyncCursor(1), 120);
}

TEST_F(SyncEngineScriptedTest, EventDrainReadsTheReplayAndLaterEventsUntilStopped) {
    for (int i = 0; i < 3; ++i) {
        auto draft = SendDraft::make(1, "x", std::nullopt, std::nullopt);
        test::runTask(reconciler->register_(draft));
    }
    engine->start(client, db);
    awaitBootstrap(*engine);
    const auto firstDrain = engine->eventTask();
    ASSERT_TRUE(firstDrain);
    EXPECT_EQ(reconciler->subscriberCount(), 1u);
    auto draft = SendDraft::make(1, "y", std::nullopt, std::nullopt);
    test::runTask(reconciler->register_(draft));
    runUntilIdle();
    EXPECT_FALSE(firstDrain->isFinished());

    // A second start replaces the first drain instead of leaving it running beside the new one.
    engine->start(client, db);
    test::runTask(firstDrain->wait());
    ASSERT_TRUE(runUntil([&] { return reconciler->subscriberCount() == 1; }, std::chrono::seconds(5)));
    EXPECT_FALSE(engine->eventTask()->isFinished());

    stopAndWait(*engine);
    EXPECT_EQ(reconciler->subscriberCount(), 0u);
    // The handles stay set after a stop.
    EXPECT_TRUE(engine->bootstrapTask());
    EXPECT_TRUE(engine->eventTask()->isCancelled());
}

} // namespace
} // namespace zuno
