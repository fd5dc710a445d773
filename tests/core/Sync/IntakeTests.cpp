/*
 * Runs a real client against a fake server and checks what becomes of the object updates the
 * server pushes. A frame goes from the socket through the pipeline into the database, where rows
 * and stream position are committed, and then out as events to subscribers. The fake server also
 * keeps a log per stream, apart from what it pushes; a test makes a gap by putting a frame in the
 * log without pushing it, and the client must fetch it by a diff. The tests wait on the stream
 * position, which moves when a group commits, before they look at rows, events or logs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>

#include "core/Auth/AuthClient.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2EKeyProvider.hpp"
#include "core/Messaging/MessageReconciler.hpp"
#include "core/Network/URLSessionEnvelopeTransport.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/ReadModelNotification.hpp"
#include "core/Sync/FetchedServerSchema.hpp"
#include "core/Sync/IntakeGroupLimits.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SQLiteSyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/async/Promise.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Sync/SyncTestSupport.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/FakeSyncRoutes.hpp"
#include "tests/support/FullDisk.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t stream = 7; // the user's stream in both domains

// Keys for some conversations; none for the others. With a gate, the first look-up waits for it.
class FakeKeyProvider : public E2EKeyProvider {
public:
    std::map<std::int64_t, Bytes> keys;
    // Lets a test hold intake still at its first key look-up while more frames queue up behind it.
    std::optional<Promise<bool>> gate;
    Task<void> registerConversation(std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>) override {
        co_return;
    }
    Task<std::optional<Bytes>> sessionKey(std::int64_t convID) override {
        if (gate) {
            // The gate is taken out before the wait, so a later look-up finds none and goes
            // straight on.
            auto wait = std::move(*gate);
            gate.reset();
            co_await wait.wait();
        }
        auto it = keys.find(convID);
        if (it == keys.end()) co_return std::nullopt;
        co_return it->second;
    }
};

// The stream position after each group commit.
struct RecordingStates : SQLiteSyncStateStore {
    using SQLiteSyncStateStore::SQLiteSyncStateStore;
    std::vector<std::uint64_t> commits;
    void commitTogether(const std::function<void()>& work) override {
        SQLiteSyncStateStore::commitTogether(work);
        // Read after the base call has returned, so it is a committed position; work that throws
        // adds nothing. Domain 1 alone is recorded.
        commits.push_back(position(1, stream));
    }
};

// One signed-in session's intake graph over a database that may outlive it.
struct Session {
    std::shared_ptr<LocalDatabase> db;
    std::shared_ptr<TypeRegistry> registry = ZunoRuntimeObjectUpdateRegistry::make();
    std::shared_ptr<RecordingStates> states;
    std::shared_ptr<ObjectUpdatePipeline> pipeline;
    std::shared_ptr<MessageReconciler> reconciler = std::make_shared<MessageReconciler>();
    std::shared_ptr<ZunoClient> client;

    // Object store and sync states are built on the same database, so objects and positions can be
    // committed in one transaction. The client is then opened before the constructor returns, and
    // a test can push at once.
    Session(FakeServer& server, std::shared_ptr<LocalDatabase> database, std::shared_ptr<E2EKeyProvider> keys,
            bool withAccountClient = false, IntakeGroupLimits groupLimits = {})
        : db(std::move(database)), states(std::make_shared<RecordingStates>(db)) {
        pipeline = std::make_shared<ObjectUpdatePipeline>(
            registry, std::make_shared<SQLiteObjectStore>(db, registry, ZunoRuntimeObjectUpdateRegistry::schemaHash()),
            states, groupLimits);
        // Decides the road of the client's own requests: with an account client, diffs and schema
        // fetches go over HTTP; without one they share the WebSocket with the pushes.
        std::shared_ptr<AuthClient> auth;
        if (withAccountClient)
            auth = std::make_shared<AuthClient>(std::make_shared<URLSessionEnvelopeTransport>(server.rpcURL()));
        ZunoClientTiming timing{2s};
        // Short delays, so that a reconnect fits well within the few seconds the tests wait.
        timing.reconnectDelay = 20ms;
        timing.reconnectDelayLimit = 100ms;
        client = std::make_shared<ZunoClient>(std::make_shared<WSSTransport>(server.wsURL(), "tok"), reconciler, auth,
                                              std::nullopt, std::move(keys), pipeline,
                                              ZunoClient::defaultRandomSource(), timing);
        client->followStreams({{1, stream}, {2, stream}});
        // Compared with the count before, not with a fixed number, because a second session may be
        // opened on the same server.
        const auto before = server.openConnectionCount();
        runTask(client->onOpen());
        runUntil([&] { return server.openConnectionCount() > before; }, 2s);
    }
    // Closes the client and then lets the remaining tasks run out while the members they may use
    // still exist.
    ~Session() {
        runTask(client->close());
        runUntilIdle();
    }

    std::uint64_t position(std::uint32_t domain = 1) { return states->position(domain, stream); }
    // Passes once the position is reached or exceeded, and gives false after three seconds, so
    // callers assert on it.
    bool waitForPosition(std::uint64_t p, std::uint32_t domain = 1) {
        return runUntil([&] { return position(domain) >= p; }, 3s);
    }
};

class IntakeTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: what the server and the routes log while they are torn
    // down is still captured. The routes need the server to exist before them.
    LogCapture logs;
    FakeServer server;
    FakeSyncRoutes routes{server};
    ObjectUpdateFixture f{ZunoRuntimeObjectUpdateRegistry::schema()};
    std::shared_ptr<FakeKeyProvider> keys = std::make_shared<FakeKeyProvider>();
    Bytes key = Bytes(32, 0x5A);

    // The sending time is a fixed base plus seq, so a test can work out the event's time: seq 1
    // gives 1,700,000,000,001 milliseconds.
    FieldValues message(std::int64_t id, std::int64_t conversation, std::int64_t seq, Bytes payload,
                        Bytes nonce = {}) {
        return {{"id", id},
                {"conversation_id", conversation},
                {"sender_id", std::int64_t{3}},
                {"seq", seq},
                {"msg_type", std::int32_t{1}},
                {"payload", std::move(payload)},
                {"nonce", std::move(nonce)},
                {"sent_at", std::int64_t{1'700'000'000'000} + seq}};
    }
    // Appends frame `position` of the conversation stream with one text message, and returns it.
    Bytes textFrame(std::uint64_t position, std::int64_t id, std::string text) {
        // The position serves as seq too, and the conversation is 42, the one some tests hold a
        // key for.
        auto bytes = f.envelope(1, stream, position)
                         .create(20, id, message(id, 42, static_cast<std::int64_t>(position), bytesOf(text)))
                         .bytes();
        // Puts the frame in the server's log but does not push it. The caller pushes the returned
        // bytes, or leaves them out to make a gap.
        routes.append(1, stream, position, bytes);
        return bytes;
    }
    static std::shared_ptr<LocalDatabase> memoryDB() { return std::make_shared<LocalDatabase>(std::nullopt); }
    // A call to the "im.echo" route the test installed; its answer comes behind every frame the
    // server sent before it.
    static ResponseEnvelope echo(std::shared_ptr<ZunoClient> client, Bytes data) {
        // Client and data are passed as parameters, not captured: a coroutine keeps its parameters
        // in its own frame, while captures live in the lambda object.
        return runTask([](std::shared_ptr<ZunoClient> c, Bytes d) -> Task<ResponseEnvelope> {
            std::string route = "im";
            std::string action = "echo";
            RequestEnvelope request{c->nextRPCID(), route, action, std::move(d)};
            co_return co_await c->call(std::move(request));
        }(std::move(client), std::move(data)));
    }
    // Counts failures blamed on the server's frame. Storage failures carry another tag and are not
    // included.
    std::size_t applyFailures() const { return logs.countStartingWith("[ObjectUpdate][protocol_error] apply failed error="); }
};

} // namespace

// The whole road: pushed frames (some sealed) reach the read model, notifications and two
// subscribers, the second of which subscribes late and gets the replay.
TEST_F(IntakeTest, PushedUpdatesReachReadModelNotificationsAndSubscribers) {
    // Conversation 42 has a key and 77 has none, so one run shows both a body that is opened and
    // one that stays sealed.
    keys->keys[42] = key;
    Session s(server, memoryDB(), keys);
    std::atomic<int> changes{0};
    NotificationObservation observation(NotificationCenter::defaultCenter(), localReadModelDidChangeNotification,
                                        [&](const Notification&) { ++changes; });
    auto early = s.client->events();

    const Bytes sealedCombined = E2ECrypto::aesGCMEncrypt(bytesOf("secret hello"), key);
    // The encrypted bytes begin with the 12-byte GCM nonce. The frame carries it in a field of its
    // own, so it is split off here.
    const Bytes sealedNonce(sealedCombined.begin(), sealedCombined.begin() + 12);
    const Bytes sealedBody(sealedCombined.begin() + 12, sealedCombined.end());
    const Bytes foreignSealed = E2ECrypto::aesGCMEncrypt(bytesOf("not for us"), Bytes(32, 0x11));

    // This frame creates the conversation row and brings no event, which is why five frames give
    // four events below.
    routes.appendAndPush(1, stream, 1,
                         f.envelope(1, stream, 1)
                             .create(23, 4200, {{"id", std::int64_t{4200}}, {"conversation_id", std::int64_t{42}},
                                                {"title", std::string("Team")}, {"last_message_seq", std::int64_t{0}}})
                             .bytes());
    routes.appendAndPush(1, stream, 2, f.envelope(1, stream, 2).create(20, 900, message(900, 42, 1, sealedBody, sealedNonce)).bytes());
    routes.appendAndPush(1, stream, 3, f.envelope(1, stream, 3).create(20, 901, message(901, 42, 2, bytesOf("plain"))).bytes());
    routes.appendAndPush(1, stream, 4, f.envelope(1, stream, 4).create(20, 902, message(902, 77, 1, foreignSealed)).bytes());
    // The update of message 900 names no conversation. The event takes its topic and seq from the
    // conversation update beside it, so the two have to travel in one frame.
    routes.appendAndPush(1, stream, 5,
                         f.envelope(1, stream, 5)
                             .update(20, 900, {{"recalled", true}})
                             .update(21, 42, {{"last_message_seq", std::int64_t{3}}})
                             .bytes());
    ASSERT_TRUE(s.waitForPosition(5));

    auto conv42 = s.db->messages(42);
    ASSERT_EQ(conv42.size(), 2u);
    EXPECT_EQ(conv42[0].messageId, 900);
    // The recall took its body away.
    EXPECT_TRUE(conv42[0].payload.empty());
    EXPECT_TRUE(conv42[0].nonce.empty());
    EXPECT_EQ(conv42[0].decodedText, std::nullopt);
    EXPECT_TRUE(conv42[0].recalled);
    EXPECT_EQ(conv42[1].decodedText, "plain");
    auto conv77 = s.db->messages(77);
    ASSERT_EQ(conv77.size(), 1u);
    EXPECT_EQ(conv77[0].payload, foreignSealed); // no key: stored as it came
    EXPECT_EQ(conv77[0].decodedText, std::nullopt);
    auto conversations = s.db->conversations();
    ASSERT_EQ(conversations.size(), 1u);
    EXPECT_EQ(conversations[0].title, "Team");
    EXPECT_GE(changes.load(), 4);
    EXPECT_EQ(s.states->state(1, stream).status, SyncStreamStatus::ready);

    auto late = s.client->events();
    // Both subscribers must see the same four events, although the late one subscribed when all of
    // them had been published.
    for (auto* stream : {&early, &late}) {
        auto events = drainEvents(*stream);
        ASSERT_EQ(events.size(), 4u);
        EXPECT_EQ(events[0].frameType, BinlogFrameType::messageSent);
        EXPECT_EQ(events[0].messageID, 900);
        // The event carries the opened text, even though the later recall has emptied the stored
        // row.
        EXPECT_EQ(events[0].payload, bytesOf("secret hello"));
        EXPECT_EQ(events[0].conversationID, 42);
        EXPECT_EQ(events[0].seq, 1);
        EXPECT_EQ(events[0].serverTime, Date::fromMilliseconds(1'700'000'000'001));
        EXPECT_EQ(events[1].messageID, 901);
        EXPECT_EQ(events[2].payload, foreignSealed);
        EXPECT_EQ(events[2].topic, "conv:77");
        EXPECT_EQ(events[3].frameType, BinlogFrameType::messageRecalled);
        EXPECT_EQ(events[3].topic, "conv:42"); // from the conversation update of the same batch
        EXPECT_EQ(events[3].seq, 3);
        EXPECT_EQ(events[3].messageID, 900);
        // The frame set just the recalled field; the empty payload and nonce were added on the
        // client's side, so that the body goes away with the recall.
        EXPECT_EQ(events[3].payload, f.fields(20, {{"payload", Bytes{}}, {"nonce", Bytes{}}, {"recalled", true}}).payload);
        EXPECT_EQ(events[3].clientMsgID, std::nullopt);
    }
    EXPECT_EQ(applyFailures(), 0u);
    // Opened text must not reach the log on any line.
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("secret hello"), std::string::npos) << line;
}

// Pushes that queue up while one is being taken in commit together, in groups bounded by a
// count and by how long a group may stay open; each still lands, in order, with its events.
TEST_F(IntakeTest, QueuedPushesCommitInBoundedGroups) {
    struct Case {
        const char* name;
        IntakeGroupLimits limits;
        std::vector<std::uint64_t> commits; // the position after each group commit
    };
    // The seven frames are all waiting when the gate opens. A limit of three closes groups after
    // 3, 6 and 7; a time limit of zero closes each group after one envelope.
    const std::vector<Case> cases = {
        {"everything waiting", {256, 10s}, {7}},
        {"at most three", {3, 10s}, {3, 6, 7}},
        {"closed at once", {256, 0s}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a server and a database of its own, since positions start again at 1 and
        // would otherwise be stale.
        FakeServer caseServer;
        FakeSyncRoutes caseRoutes(caseServer);
        caseServer.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
        auto gated = std::make_shared<FakeKeyProvider>();
        Promise<bool> gate;
        // The provider's copy and the local promise are one gate: fulfilling the local one below
        // releases the look-up.
        gated->gate = gate;
        Session s(caseServer, memoryDB(), gated, false, c.limits);
        auto events = s.client->events();

        for (std::uint64_t p = 1; p <= 7; ++p) {
            const auto id = static_cast<std::int64_t>(p);
            caseServer.pushObjectUpdate(
                f.envelope(1, stream, p).create(20, id, message(id, 42, id, bytesOf("m" + std::to_string(p)))).bytes());
        }
        // An answer sent behind the pushes: once it is back, all seven wait in the queue.
        echo(s.client, Bytes{1});
        // Nothing is committed yet: the first frame is held at the gate and the others wait behind
        // it.
        EXPECT_EQ(s.position(), 0u);
        gate.fulfil(true);
        ASSERT_TRUE(s.waitForPosition(7));

        EXPECT_EQ(s.states->commits, c.commits);
        EXPECT_EQ(s.db->messages(42).size(), 7u);
        std::vector<std::int64_t> order;
        // Events without a message id are passed over; the order of the rest must be the order of
        // the pushes.
        for (const auto& e : drainEvents(events))
            if (e.messageID) order.push_back(*e.messageID);
        EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
    }
}

// A gap in the middle of a group: what is before it lands, the diff fills the hole, and the
// envelopes behind it are applied after the repair, not before.
TEST_F(IntakeTest, GapInsideAGroupIsRepairedBeforeTheEnvelopesBehindIt) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    auto gated = std::make_shared<FakeKeyProvider>();
    Promise<bool> gate;
    gated->gate = gate;
    Session s(server, memoryDB(), gated);
    auto events = s.client->events();
    // All six frames are in the server's log, but 3 and 4 are not pushed.
    std::vector<Bytes> frames;
    for (std::uint64_t p = 1; p <= 6; ++p) frames.push_back(textFrame(p, static_cast<std::int64_t>(p), "m"));
    for (std::uint64_t p : {1, 2, 5, 6}) server.pushObjectUpdate(frames[p - 1]);
    echo(s.client, Bytes{1});
    gate.fulfil(true);
    ASSERT_TRUE(s.waitForPosition(6));
    std::vector<std::int64_t> order;
    for (const auto& e : drainEvents(events))
        if (e.messageID) order.push_back(*e.messageID);
    EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));

    // Frames 1 and 2 commit together at position 2. Frame 5 does not follow on 2, so the diff is
    // asked for from there, and its answer lands in one commit at 6.
    EXPECT_EQ(s.states->commits, (std::vector<std::uint64_t>{2, 6}));
    // A single request covers the hole and the frames behind it; frame 6 must not ask again.
    EXPECT_EQ(routes.diffRequests(), (std::vector<FakeSyncRoutes::DiffRequest>{{"conv", 1, stream, 2, 200}}));
    // The diff brought 3 ... 6: the held-back 5 and the queued 6 are already here, which is no fault.
    EXPECT_EQ(applyFailures(), 0u);
}

TEST_F(IntakeTest, EventSynthesisRules) {
    Session s(server, memoryDB(), keys);
    auto events = s.client->events();
    // Nine blocks in one frame give four events. The conversation updates, the status change, the
    // event of another type and the removal give none.
    routes.appendAndPush(
        1, stream, 1,
        f.envelope(1, stream, 1)
            .update(21, 10, {{"last_message_seq", std::int64_t{10}}})
            .update(20, 900, {{"edited_at", std::int64_t{5}}})                 // edit without a body
            .update(20, 901, {{"payload", bytesOf("new")}, {"recalled", true}}) // recall wins
            .update(20, 902, {{"status", std::int32_t{2}}})                    // status only: nothing
            .create(24, 1, {{"id", std::int64_t{1}}, {"conversation_id", std::int64_t{10}}, {"event_type", std::int32_t{4}},
                            {"seq", std::int64_t{8}}, {"at", std::int64_t{2500}}})
            .create(24, 2, {{"id", std::int64_t{2}}, {"event_type", std::int32_t{3}}}) // not a read
            .update(21, 11, {})                                                     // later conversation, no seq
            .create(20, 903, {{"id", std::int64_t{903}}})                        // no conversation, seq or time
            .remove(20, 904)
            .bytes());
    ASSERT_TRUE(s.waitForPosition(1));
    auto got = drainEvents(events);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].frameType, BinlogFrameType::messageEdited);
    // Topic and seq are gathered over the whole frame, each from the last conversation update that
    // has it: conversation 11 comes later but has no seq, so the 10 of the first one stays. The
    // edited message stands before conversation 11 and still gets its topic.
    EXPECT_EQ(got[0].topic, "conv:11");
    EXPECT_EQ(got[0].seq, 10);
    EXPECT_TRUE(got[0].payload.empty());
    EXPECT_EQ(got[1].frameType, BinlogFrameType::messageRecalled);
    // A recall carries the block's whole field bytes, not just its body, which it empties.
    EXPECT_EQ(got[1].payload, f.fields(20, {{"payload", Bytes{}}, {"nonce", Bytes{}}, {"recalled", true}}).payload);
    EXPECT_EQ(got[2].frameType, BinlogFrameType::messageRead);
    EXPECT_EQ(got[2].topic, "conv:10");
    EXPECT_EQ(got[2].seq, 8);
    EXPECT_EQ(got[2].messageID, std::nullopt);
    // The block's time is in milliseconds: 2500 becomes 2.5 seconds.
    EXPECT_EQ(got[2].serverTime, Date(2.5));
    EXPECT_EQ(got[3].frameType, BinlogFrameType::messageSent);
    // A new message does not borrow the frame's conversation as an edit does; with no conversation
    // of its own it gets 0.
    EXPECT_EQ(got[3].topic, "conv:0");
    EXPECT_EQ(got[3].serverTime, Date(0));
}

TEST_F(IntakeTest, DuplicateEchoOfOwnSendIsNotPublishedTwice) {
    Session s(server, memoryDB(), keys);
    // Registering and then committing plays a send that the server has already answered with id
    // 950. The pushed frame is then the echo of that send.
    runTask(s.reconciler->register_(SendDraft("own", 42, "mine", std::nullopt, std::nullopt)));
    runTask(s.reconciler->commit("own", 950, 1, Date(1)));
    // Subscribed after the commit, so the commit's event arrives by replay. A second one could
    // come only from the echo.
    auto events = s.client->events();
    routes.appendAndPush(1, stream, 1, f.envelope(1, stream, 1).create(20, 950, message(950, 42, 1, bytesOf("mine"))).bytes());
    ASSERT_TRUE(s.waitForPosition(1));
    std::size_t sent = 0;
    for (const auto& e : drainEvents(events))
        if (e.frameType == BinlogFrameType::messageSent) ++sent;
    EXPECT_EQ(sent, 1u); // the commit's own event, replayed
    // Shows that the echo did reach the reconciler and was recognised there by its message id, and
    // did not merely get lost on the way.
    EXPECT_TRUE(logs.contains("[UITEST] reconciler.apply DUPE skipped mid=950"));
    EXPECT_EQ(s.db->messages(42).size(), 1u);
}

// A frame at a position already reached is dropped: without a word when its objects are here, and
// said in the log by ids when the position was handed out before with other objects. A frame that
// cannot be read is logged and dropped.
TEST_F(IntakeTest, StaleFramesAreDroppedQuietlyAndUndecodableOnesLogged) {
    // Five frames at position 1 or unreadable must leave things as they are, and a sixth must be
    // refused for its content; the good frame at position 2 then shows that none of them blocked
    // the stream.
    Session s(server, memoryDB(), keys);
    const Bytes first = textFrame(1, 1, "one");
    server.pushObjectUpdate(first);
    ASSERT_TRUE(s.waitForPosition(1));

    server.pushObjectUpdate(first); // stale
    // Position 1 again, with another message, with message 1 of another conversation, and with
    // message 1 sent at another time.
    server.pushObjectUpdate(f.envelope(1, stream, 1).create(20, 9, message(9, 42, 1, bytesOf("nine"))).bytes());
    // The same message id is not enough to count as the same object: conversation and sending time
    // are compared too.
    server.pushObjectUpdate(f.envelope(1, stream, 1).create(20, 1, message(1, 43, 1, bytesOf("one"))).bytes());
    auto later = message(1, 42, 1, bytesOf("one again"));
    for (auto& field : later)
        if (field.name == "sent_at") field.value = std::int64_t{1'800'000'000'000};
    server.pushObjectUpdate(f.envelope(1, stream, 1).create(20, 1, later).bytes());
    server.pushObjectUpdate(Bytes{0x01, 0xFF});  // not an envelope
    Bytes badBlock = f.envelope(1, stream, 2).create(20, 2, message(2, 42, 2, bytesOf("x"))).bytes();
    // The envelope still names position 2, but its content no longer reads. The position must stay
    // free for the sound frame pushed next.
    badBlock.back() ^= 0xFF; // corrupt the last field byte inside the batch
    server.pushObjectUpdate(badBlock);
    server.pushObjectUpdate(textFrame(2, 2, "two"));
    ASSERT_TRUE(s.waitForPosition(2));

    EXPECT_FALSE(logs.contains("stalePosition"));
    const std::string held = "[ObjectUpdate] position already held with other objects domain=1 stream=7 position=1 objects=";
    // The three altered frames are reported, while the plain repeat of frame 1 is not.
    EXPECT_EQ(logs.countStartingWith(held), 3u);
    EXPECT_TRUE(logs.contains(held + "20:9"));
    EXPECT_EQ(logs.countStartingWith(held + "20:1"), 2u);
    // One for the two stray bytes and one for the damaged frame; the stale frames are not
    // failures.
    EXPECT_EQ(applyFailures(), 2u);
    EXPECT_EQ(s.db->messages(42).size(), 2u);
    EXPECT_TRUE(s.db->messages(43).empty());
    EXPECT_EQ(s.states->state(1, stream).status, SyncStreamStatus::ready);
}

TEST_F(IntakeTest, GapIsRepairedThroughTheDiffWhileAnswersKeepArriving) {
    server.handle("im", "echo", [](const FakeRequest& r) { return FakeReply::ok(r.envelope.data); });
    Session s(server, memoryDB(), keys);
    server.pushObjectUpdate(textFrame(1, 1, "one"));
    ASSERT_TRUE(s.waitForPosition(1));
    // Frames 2 and 3 reach the log without a push, so the push of 4 meets a gap after position 1.
    textFrame(2, 2, "two");
    textFrame(3, 3, "three");
    // Holds the diff's answer back long enough to make a call in between.
    routes.setDiffDelay(300ms);
    auto events = s.client->events();
    server.pushObjectUpdate(textFrame(4, 4, "four"));
    EXPECT_TRUE(runUntil([&] { return !routes.diffRequests().empty(); }, 2s));

    // The diff travels over this connection (no account client) and is slow: a call made now is
    // answered while the push is still being repaired.
    EXPECT_EQ(echo(s.client, Bytes{4, 2}).data, (Bytes{4, 2}));
    // Still 1 after the call was answered: the repair had not finished, so the answer did not have
    // to wait for it.
    EXPECT_EQ(s.position(), 1u);

    ASSERT_TRUE(s.waitForPosition(4));
    EXPECT_EQ(routes.diffRequests(), (std::vector<FakeSyncRoutes::DiffRequest>{{"conv", 1, stream, 1, 200}}));
    auto rows = s.db->messages(42);
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::int64_t> order;
    // Message 1 is left out, as it came before this subscription and may be replayed to it.
    for (const auto& e : drainEvents(events))
        if (e.messageID && *e.messageID > 1) order.push_back(*e.messageID);
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 4}));
    // The server's log already held frame 4: the held-back push itself is then already here.
    EXPECT_EQ(applyFailures(), 0u);
}

// A read model that cannot write (a full disk) says so, and not as a fault of the server's
// frame; with room again the next frame brings back what was missed.
TEST_F(IntakeTest, AFullDiskIsLoggedAsAStorageFailureNotAProtocolError) {
    FullDisk disk;
    // A database in a file is needed, since one in memory would not run into the full disk.
    Session s(server, std::make_shared<LocalDatabase>(paths::dataRoot() / "intake.db"), keys);
    // The disk is filled after the session is up, so that the first write to fail is the frame's
    // and not the setup of the database.
    disk.fill();
    server.pushObjectUpdate(textFrame(1, 500, "lost for now"));
    ASSERT_TRUE(runUntil([&] { return logs.countStartingWith("[ObjectUpdate][storage_error] apply failed error=") > 0; }, 3s));
    EXPECT_TRUE(logs.contains("database or disk is full")) << "the real cause";
    EXPECT_EQ(applyFailures(), 0u) << "a full disk logged as a protocol error";
    // The position must not move when the rows could not be written, or the frame would never be
    // asked for again.
    EXPECT_EQ(s.position(), 0u);

    disk.empty();
    // Frame 2 meets position 0, which is a gap, so the diff brings frame 1 again along with it.
    // That is why two rows are expected.
    routes.appendAndPush(1, stream, 2, f.envelope(1, stream, 2).create(20, 501, message(501, 42, 2, bytesOf("back"))).bytes());
    ASSERT_TRUE(s.waitForPosition(2));
    EXPECT_EQ(s.db->messages(42).size(), 2u);
    EXPECT_EQ(applyFailures(), 0u);
}

TEST_F(IntakeTest, GapRepairOutcomes) {
    struct Case {
        std::string name;
        std::uint64_t pushed;         // position of the pushed frame; the log holds 1 ... 5
        std::optional<Bytes> rawDiff; // an answer that replaces the log's
        std::uint64_t endPosition;
        std::string logged;           // an expected "apply failed" text, or empty for none
        SyncStreamStatus status;
    };
    // The answer begins with a count. Here it promises two entries and then ends; the next one
    // promises none and has a byte left over; the last gives a count that is out of range.
    Bytes truncatedDiff;
    BinlogCodec::appendVarint(truncatedDiff, 2);
    Bytes trailingDiff;
    BinlogCodec::appendVarint(trailingDiff, 0);
    trailingDiff.push_back(0);
    Bytes tooMany;
    BinlogCodec::appendVarint(tooMany, 501);
    // In the first case frame 3 is pushed and the diff brings everything in the log, so the end is
    // 5 and not 3. In the others nothing lands: the position stays 0 and the state still says that
    // there is a gap.
    const std::vector<Case> cases = {
        {"diff covers the pushed frame", 3, std::nullopt, 5, "", SyncStreamStatus::ready},
        {"short diff leaves the gap", 5, Bytes{0x00}, 0, "gapDetected(expected: 1, incoming: 5)", SyncStreamStatus::gapDetected},
        {"truncated diff", 5, truncatedDiff, 0, "unexpectedEOF", SyncStreamStatus::gapDetected},
        {"trailing bytes", 5, trailingDiff, 0, "payload(conv.diff trailing bytes)", SyncStreamStatus::gapDetected},
        {"count out of range", 5, tooMany, 0, "payload(conv.diff returned invalid count 501)", SyncStreamStatus::gapDetected},
    };
    for (const auto& c : cases) {
        FakeServer caseServer;
        FakeSyncRoutes caseRoutes(caseServer);
        LogCapture caseLogs;
        std::vector<Bytes> frames;
        for (std::uint64_t p = 1; p <= 5; ++p) {
            auto id = static_cast<std::int64_t>(p);
            frames.push_back(f.envelope(1, stream, p).create(20, id, message(id, 42, id, bytesOf("t"))).bytes());
            caseRoutes.append(1, stream, p, frames.back());
        }
        caseRoutes.setRawDiffAnswer(c.rawDiff);
        Session s(caseServer, memoryDB(), keys);
        caseServer.pushObjectUpdate(frames[c.pushed - 1]);
        // Ends at the first logged error or at the expected position. A case that ends at 0 has to
        // wait for its error, because its position matches from the start.
        EXPECT_TRUE(runUntil([&] { return caseLogs.countStartingWith("[ObjectUpdate][protocol_error]") > 0 ||
                                          (s.position() == c.endPosition && c.endPosition > 0); }, 3s))
            << c.name;
        // Gives an unwanted error another second to show up in the case that expects none. The
        // result is not checked, since a timeout is then the good outcome.
        runUntil([&] { return caseLogs.countStartingWith("[ObjectUpdate][protocol_error]") > 0; }, 1s);
        EXPECT_EQ(s.position(), c.endPosition) << c.name;
        EXPECT_EQ(s.states->state(1, stream).status, c.status) << c.name;
        if (c.logged.empty()) EXPECT_EQ(caseLogs.countStartingWith("[ObjectUpdate][protocol_error]"), 0u) << c.name;
        else EXPECT_TRUE(caseLogs.contains("apply failed error=" + c.logged)) << c.name;
        EXPECT_EQ(caseRoutes.diffRequests().size(), 1u) << c.name; // one diff per frame at most
    }
}

TEST_F(IntakeTest, UnknownTypeIsRepairedThroughTheSchemaFetchOverHttp) {
    auto serverSchema = ZunoRuntimeObjectUpdateRegistry::schema();
    // Type 10 is added on the server's side alone. The client's built-in registry does not have it
    // and must learn it from the fetched schema.
    serverSchema.types.push_back(TypeDescriptor{10, "User", {{1, "id", FieldType::int64, true, false},
                                                            {2, "nickname", FieldType::string, false, false}}});
    serverSchema.schemaHash = "srv-2";
    routes.setSchema(serverSchema);
    Session s(server, memoryDB(), keys, /*withAccountClient*/ true);
    // The frame has to be written with the wider schema, as the shared fixture does not know the
    // type.
    ObjectUpdateFixture serverFixture(serverSchema);
    // The unknown object and an ordinary message share one frame, so the message must wait for the
    // schema too. One fetch is enough for both to land.
    routes.appendAndPush(1, stream, 1,
                         serverFixture.envelope(1, stream, 1)
                             .create(10, 5, {{"id", std::int64_t{5}}, {"nickname", std::string("Ann")}})
                             .create(20, 1, message(1, 42, 1, bytesOf("hello")))
                             .bytes());
    ASSERT_TRUE(s.waitForPosition(1));
    EXPECT_EQ(routes.schemaFetches(), 1);
    EXPECT_EQ(s.client->fetchedSchemaHashes(), std::vector<std::string>{"srv-2"});
    EXPECT_EQ(logs.countStartingWith("[ObjectUpdate][schema] loaded hash=srv-2 blob_bytes="), 1u);
    // An object of a fetched type is kept as a plain object record.
    EXPECT_TRUE(s.db->objectRecord(10, 5));
    EXPECT_EQ(s.db->messages(42).size(), 1u);
    // The fetch went over HTTP, not over the WebSocket.
    bool overHttp = false;
    // The flag starts as false, so the check also fails if no schema request was received at all.
    for (const auto& r : server.received())
        if (r.envelope.route == "system") overHttp = r.overHttp;
    EXPECT_TRUE(overHttp);
}

TEST_F(IntakeTest, SchemaRepairFailuresAreRecorded) {
    struct Case {
        std::string name;
        std::optional<Bytes> rawAnswer; // none: the route answers 404
        std::string logged;
    };
    // The repair fails at three stages: no answer from the route, an answer that cannot be split
    // into hash and schema, and a sound schema that still does not help.
    const std::vector<Case> cases = {
        {"no schema on the server", std::nullopt, "apply failed error=server(404"},
        {"no separator", bytesOf("{\"types\":[]}"), "apply failed error=payload(system.schema missing hash separator)"},
        {"schema still lacks the type", ObjectUpdateFixture::schemaAnswer(ZunoRuntimeObjectUpdateRegistry::schema()),
         "apply failed error=unknownType(10)"},
    };
    for (const auto& c : cases) {
        FakeServer caseServer;
        FakeSyncRoutes caseRoutes(caseServer);
        if (c.rawAnswer) caseRoutes.setRawSchemaAnswer(*c.rawAnswer);
        LogCapture caseLogs;
        Session s(caseServer, memoryDB(), keys);
        // The block is put together by hand with an empty field mask, because the fixture's schema
        // has no type 10 to encode it with.
        caseServer.pushObjectUpdate(f.envelope(1, stream, 1).block(CreateBlock{5, 10, BitMask(), {}}).bytes());
        EXPECT_TRUE(runUntil([&] { return caseLogs.countStartingWith("[ObjectUpdate][protocol_error]") > 0; }, 3s)) << c.name;
        EXPECT_TRUE(caseLogs.contains(c.logged)) << c.name;
        EXPECT_EQ(caseRoutes.schemaFetches(), 1) << c.name;
        auto state = s.states->state(1, stream);
        EXPECT_EQ(state.status, SyncStreamStatus::failedRetryable) << c.name;
        // The stored state keeps the first cause, the unknown type, whatever went wrong in the
        // repair; the log line tells the repair's own failure.
        EXPECT_EQ(state.errorMessage, "unknown_type: unknown object type 10") << c.name;
        EXPECT_EQ(state.position, 0u);
        // The third answer was read and loaded, so its hash is listed although the type is still
        // missing.
        if (c.name == "schema still lacks the type") EXPECT_EQ(s.client->fetchedSchemaHashes().size(), 1u);
        else EXPECT_TRUE(s.client->fetchedSchemaHashes().empty()) << c.name;
    }
}

TEST_F(IntakeTest, ClientStoppedBetweenFramesResumesFromPersistedPositions) {
    const auto dir = paths::dataRoot() / "sync-restart";
    std::filesystem::remove_all(dir);
    paths::ensurePrivateDirectory(dir);
    const auto dbPath = dir / "local.db";
    {
        // The inner scope closes the first client and its database before the second session opens
        // the same file.
        Session first(server, std::make_shared<LocalDatabase>(dbPath), keys);
        server.pushObjectUpdate(textFrame(1, 1, "one"));
        server.pushObjectUpdate(textFrame(2, 2, "two"));
        ASSERT_TRUE(first.waitForPosition(2));
    }
    // While the client is away, frames 3 and 4 happen on the server.
    textFrame(3, 3, "three");
    // Logged but not pushed, so the second session can learn of 3 and 4 only by asking.
    textFrame(4, 4, "four");
    Session second(server, std::make_shared<LocalDatabase>(dbPath), keys);
    // Read back from the file before anything is pushed to the new session.
    EXPECT_EQ(second.position(), 2u);
    server.pushObjectUpdate(textFrame(2, 2, "two")); // replayed: already here
    // Frame 5 does not follow on 2, so the diff starts after the kept position and brings 3, 4 and
    // 5.
    server.pushObjectUpdate(textFrame(5, 5, "five"));
    ASSERT_TRUE(second.waitForPosition(5));
    auto rows = second.db->messages(42);
    ASSERT_EQ(rows.size(), 5u);
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].messageId, static_cast<std::int64_t>(i + 1));
    // Asking after 2 shows that the kept position was used; a client that had lost it would ask
    // after 0.
    EXPECT_EQ(routes.diffRequests().back().afterPosition, 2);
    EXPECT_EQ(applyFailures(), 0u);
}

// A connection the server drops is opened again without a send; what was pushed while it was down
// is fetched from the positions kept here, over HTTP when there is an account client, and pushes
// flow on the new connection. Nothing of it is a fault.
TEST_F(IntakeTest, AReconnectCatchesTheStreamsUpFromTheirKeptPositions) {
    for (const bool overHttp : {false, true}) {
        SCOPED_TRACE(overHttp ? "over HTTP" : "over the WebSocket");
        FakeServer caseServer;
        FakeSyncRoutes caseRoutes(caseServer);
        LogCapture caseLogs;
        // Adds a frame to the log and returns it for pushing. Calling it and dropping the result
        // plays a push that nobody was there to receive.
        auto frame = [&](std::uint64_t p) {
            const auto id = static_cast<std::int64_t>(p);
            auto bytes = f.envelope(1, stream, p).create(20, id, message(id, 42, id, bytesOf("t"))).bytes();
            caseRoutes.append(1, stream, p, bytes);
            return bytes;
        };
        Session s(caseServer, memoryDB(), keys, overHttp);
        caseServer.pushObjectUpdate(frame(1));
        ASSERT_TRUE(s.waitForPosition(1));

        caseServer.dropConnections();
        // Pushed while no connection was there: only the server's log has them.
        frame(2);
        frame(3);
        // No push follows the drop, so position 3 can be reached only if the client reconnects and
        // asks by itself.
        ASSERT_TRUE(s.waitForPosition(3));
        ASSERT_TRUE(runUntil([&] { return s.client->reconnectCount() == 1; }, 2s));
        // The first connection asks for nothing; the reconnect asks once for each followed stream,
        // from 1 for the conversations and from 0 for the other, which never moved.
        EXPECT_EQ(caseRoutes.diffRequests(), (std::vector<FakeSyncRoutes::DiffRequest>{{"conv", 1, stream, 1, 200},
                                                                                       {"friend", 2, stream, 0, 200}}));
        // Every request must have taken the road of this round, the diffs included.
        for (const auto& r : caseServer.received()) EXPECT_EQ(r.overHttp, overHttp) << r.envelope.route;

        caseServer.pushObjectUpdate(frame(4));
        ASSERT_TRUE(s.waitForPosition(4));
        // Pushed again after the catch-up had brought it: already here.
        caseServer.pushObjectUpdate(frame(3));
        // Must still be applied after the repeated frame 3, which is passed over without an error.
        caseServer.pushObjectUpdate(frame(5));
        ASSERT_TRUE(s.waitForPosition(5));
        EXPECT_EQ(s.db->messages(42).size(), 5u);
        EXPECT_EQ(caseLogs.countStartingWith("[ObjectUpdate][protocol_error]"), 0u);
        EXPECT_EQ(caseLogs.countStartingWith("[ZunoClient] RPC send failed"), 0u);
    }
}

TEST_F(IntakeTest, PushesWithoutPipelineOrWithOtherStatusAreDropped) {
    // Built by hand because Session gives its client a pipeline, and here there is to be none.
    auto client = std::make_shared<ZunoClient>(std::make_shared<WSSTransport>(server.wsURL(), "tok"),
                                               std::make_shared<MessageReconciler>(), nullptr, std::nullopt, nullptr,
                                               nullptr);
    runTask(client->onOpen());
    runUntil([&] { return server.openConnectionCount() == 1; }, 2s);
    const Bytes frame = textFrame(1, 1, "one");
    server.pushObjectUpdate(frame);
    // Carries the same bytes, but its status and code do not mark it as an object update, so it is
    // refused for that reason and gets a log line of its own.
    server.push(ResponseEnvelope{0, 200, 7, frame});
    EXPECT_TRUE(runUntil([&] { return logs.countStartingWith("[ObjectUpdate][protocol_error]") >= 2; }, 2s));
    // The line tells the size of the dropped data, not its content.
    EXPECT_TRUE(logs.contains("[ObjectUpdate][protocol_error] dropped random=0 response: pipeline not configured data_bytes=" +
                              std::to_string(frame.size())));
    EXPECT_TRUE(logs.contains("[ObjectUpdate][protocol_error] random=0 response is not object update status=200 code=7"));
    runTask(client->close());
}
