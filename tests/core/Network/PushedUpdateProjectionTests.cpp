// Pushed object updates through the client into a pipeline over an in-memory database: message
// bodies opened for local storage, payloads that do not decode, the repair route per domain, and
// which messages are handed over before they are kept.
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2EKeyProvider.hpp"
#include "core/Messaging/EventBroadcaster.hpp"
#include "core/Messaging/MessageReconciler.hpp"
#include "core/Network/WSSTransport.hpp"
#include "core/Network/ZunoClient.hpp"
#include "core/Storage/ArrivedMessage.hpp"
#include "core/Storage/MessageLedger.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SQLiteSyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "platform/async/MainExecutor.hpp"
#include "tests/support/FakeServer.hpp"
#include "tests/support/FakeSyncRoutes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"
#include "tests/support/RunTask.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t stream = 7;

class OneKey : public E2EKeyProvider {
public:
    OneKey(std::int64_t conversation, Bytes key) : conversation_(conversation), key_(std::move(key)) {}
    Task<void> registerConversation(std::int64_t, std::optional<std::int64_t>, std::optional<std::int64_t>) override {
        co_return;
    }
    Task<std::optional<Bytes>> sessionKey(std::int64_t convID) override {
        if (convID != conversation_) co_return std::nullopt;
        co_return key_;
    }

private:
    std::int64_t conversation_;
    Bytes key_;
};

// A key for every conversation, but only once it was registered with its peer or group.
class KeysOnceRegistered : public E2EKeyProvider {
public:
    struct Registration {
        std::int64_t conversation;
        std::optional<std::int64_t> peer;
        std::optional<std::int64_t> group;
        bool operator==(const Registration&) const = default;
    };
    explicit KeysOnceRegistered(Bytes key) : key_(std::move(key)) {}
    Task<void> registerConversation(std::int64_t convID, std::optional<std::int64_t> peer,
                                    std::optional<std::int64_t> group) override {
        registrations.push_back({convID, peer, group});
        co_return;
    }
    Task<std::optional<Bytes>> sessionKey(std::int64_t convID) override {
        for (const auto& r : registrations)
            if (r.conversation == convID && (r.peer.value_or(0) > 0 || r.group.value_or(0) > 0)) co_return key_;
        co_return std::nullopt;
    }
    std::vector<Registration> registrations;

private:
    Bytes key_;
};

class PushedUpdateProjection : public ::testing::Test {
protected:
    void SetUp() override {
        pipeline = std::make_shared<ObjectUpdatePipeline>(
            registry, std::make_shared<SQLiteObjectStore>(db, registry, ZunoRuntimeObjectUpdateRegistry::schemaHash()),
            states);
        client = std::make_shared<ZunoClient>(std::make_shared<WSSTransport>(server.wsURL(), "tok"), reconciler, nullptr,
                                              std::nullopt, keys, pipeline,
                                              ZunoClient::defaultRandomSource(), ZunoClientTiming{2s});
        runTask(client->onOpen());
        ASSERT_TRUE(runUntil([&] { return server.openConnectionCount() == 1; }, 2s));
    }
    void TearDown() override {
        runTask(client->close());
        runUntilIdle();
    }

    bool reaches(std::uint64_t position, std::uint32_t domain = 1) {
        return runUntil([&] { return states->position(domain, stream) >= position; }, 3s);
    }
    // The push is taken in (or refused) once its line or its position shows.
    bool refused(std::size_t failures) {
        return runUntil([&] { return logs.countStartingWith("[ObjectUpdate][protocol_error] apply failed error=") >= failures; },
                        3s);
    }
    FieldValues message(std::int64_t id, Bytes payload, std::int64_t conversation = 42) {
        return {{"id", id},           {"conversation_id", conversation}, {"sender_id", std::int64_t{3}},
                {"seq", std::int64_t{1}}, {"msg_type", std::int32_t{1}},      {"payload", std::move(payload)},
                {"sent_at", std::int64_t{1'700'000'000'000}}};
    }

    LogCapture logs;
    FakeServer server;
    FakeSyncRoutes routes{server};
    ObjectUpdateFixture f{ZunoRuntimeObjectUpdateRegistry::schema()};
    Bytes key = Bytes(32, 0x5A);
    std::shared_ptr<E2EKeyProvider> keys = std::make_shared<OneKey>(42, key);
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
    std::shared_ptr<TypeRegistry> registry = ZunoRuntimeObjectUpdateRegistry::make();
    std::shared_ptr<SQLiteSyncStateStore> states = std::make_shared<SQLiteSyncStateStore>(db);
    std::shared_ptr<ObjectUpdatePipeline> pipeline;
    std::shared_ptr<MessageReconciler> reconciler = std::make_shared<MessageReconciler>();
    std::shared_ptr<ZunoClient> client;
};

} // namespace

// An edit arrives as a message update carrying a sealed body; it opens under the conversation
// of the message it edits, whatever conversation the batch names, and is stored as plaintext with
// an empty nonce.
TEST_F(PushedUpdateProjection, MessageUpdateBodiesOpenUnderTheirMessagesOwnConversation) {
    client->setMessageLedger(std::make_shared<MessageLedger>(db, 7));
    auto events = client->events();
    routes.appendAndPush(1, stream, 1, f.envelope(1, stream, 1).create(20, 900, message(900, bytesOf("first"))).bytes());
    ASSERT_TRUE(reaches(1));

    // The box travels as nonce and body apart.
    const Bytes sealed = E2ECrypto::aesGCMEncrypt(bytesOf("edited"), key);
    const Bytes nonce(sealed.begin(), sealed.begin() + 12);
    const Bytes body(sealed.begin() + 12, sealed.end());
    routes.appendAndPush(1, stream, 2,
                         f.envelope(1, stream, 2)
                             .update(20, 900, {{"payload", body}, {"nonce", nonce}})
                             .update(21, 43, {{"last_message_seq", std::int64_t{1}}})
                             .bytes());
    ASSERT_TRUE(reaches(2));
    auto rows = db->messages(42);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].payload, bytesOf("edited"));
    EXPECT_TRUE(rows[0].nonce.empty());

    // Without a conversation update the same.
    const Bytes sealedAgain = E2ECrypto::aesGCMEncrypt(bytesOf("edited again"), key);
    routes.appendAndPush(1, stream, 3, f.envelope(1, stream, 3).update(20, 900, {{"payload", sealedAgain}}).bytes());
    ASSERT_TRUE(reaches(3));
    EXPECT_EQ(db->messages(42)[0].payload, bytesOf("edited again"));

    std::vector<Bytes> edits;
    runUntilIdle();
    events.end();
    for (;;) {
        auto e = runTask(events.next());
        if (!e) break;
        if (e->frameType == BinlogFrameType::messageEdited) edits.push_back(e->payload);
    }
    EXPECT_EQ(edits, (std::vector<Bytes>{bytesOf("edited"), bytesOf("edited again")}));
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("edited"), std::string::npos) << line;
}

// A pushed body is opened once, for projection; the event passes that body on. Only a body that
// really stays unopened is logged, once.
TEST_F(PushedUpdateProjection, EachPushedBodyIsOpenedOnceAndOnlyOneThatStaysSealedIsLogged) {
    const Bytes sealed = E2ECrypto::aesGCMEncrypt(bytesOf("sealed hello"), key);
    struct Case {
        const char* name;
        std::int64_t conversation;
        Bytes payload;
        Bytes stored;         // the body in the read model and in the event
        const char* reason;   // the one line's reason, or none
    };
    const std::vector<Case> cases = {
        {"sealed under the conversation's key", 42, sealed, bytesOf("sealed hello"), nullptr},
        {"plaintext from a peer without a key", 42, bytesOf("plain hello"), bytesOf("plain hello"), "box did not open"},
        {"a conversation without a key", 43, sealed, sealed, "no session key"},
    };
    auto events = client->events();
    std::uint64_t position = 0;
    for (const auto& c : cases) {
        const auto linesBefore = logs.countStartingWith("[ZunoClient] received payload kept unopened");
        const std::int64_t id = 1000 + static_cast<std::int64_t>(position);
        ++position;
        routes.appendAndPush(1, stream, position,
                             f.envelope(1, stream, position).create(20, id, message(id, c.payload, c.conversation)).bytes());
        ASSERT_TRUE(reaches(position)) << c.name;
        runUntilIdle();
        const auto stored = db->messages(c.conversation);
        ASSERT_FALSE(stored.empty()) << c.name;
        EXPECT_EQ(stored.back().payload, c.stored) << c.name;
        EXPECT_EQ(logs.countStartingWith("[ZunoClient] received payload kept unopened"), linesBefore + (c.reason ? 1 : 0))
            << c.name;
        if (c.reason) {
            EXPECT_TRUE(logs.contains(std::string("reason=") + c.reason)) << c.name;
        }
    }
    events.end();
    std::vector<Bytes> sent;
    for (;;) {
        auto e = runTask(events.next());
        if (!e) break;
        if (e->frameType == BinlogFrameType::messageSent) sent.push_back(e->payload);
    }
    std::vector<Bytes> expected;
    for (const auto& c : cases) expected.push_back(c.stored);
    EXPECT_EQ(sent, expected);
}

TEST_F(PushedUpdateProjection, MessageFieldsFollowedByExtraBytesFailTheWholeEnvelope) {
    auto create = f.createBlock(20, 900, message(900, bytesOf("hi")));
    create.fields.push_back(0x00);
    auto update = f.updateBlock(20, 900, {{"payload", bytesOf("hi")}});
    update.fields.push_back(0x00);
    const std::vector<std::pair<const char*, ObjectUpdateBlock>> cases = {
        {"message create", ObjectUpdateBlock{create}},
        {"message update of the body", ObjectUpdateBlock{update}},
    };
    std::size_t failures = 0;
    for (const auto& [name, block] : cases) {
        server.pushObjectUpdate(
            f.envelope(1, stream, 1).create(20, 901, message(901, bytesOf("fine on its own"))).block(block).bytes());
        ASSERT_TRUE(refused(++failures)) << name;
        EXPECT_EQ(logs.countStartingWith(
                      "[ObjectUpdate][protocol_error] apply failed error=payload(object update event synthesis trailing bytes)"),
                  failures)
            << name;
        EXPECT_EQ(states->position(1, stream), 0u) << name;
        EXPECT_TRUE(db->messages(42).empty()) << name; // nothing of the envelope landed
    }
}

// Keys that exist only for registered conversations, as the session's key manager has them.
class PushedConversationRegistration : public PushedUpdateProjection {
protected:
    PushedConversationRegistration() { keys = registered; }
    std::shared_ptr<KeysOnceRegistered> registered = std::make_shared<KeysOnceRegistered>(key);
};

// A chat made after start-up is first heard of in a push: the conversation rows of the batch tell
// the key provider its peer or group before any body of the batch is opened, wherever in the
// batch they stand.
TEST_F(PushedConversationRegistration, ConversationsOfABatchAreRegisteredBeforeItsBodiesOpen) {
    using Registration = KeysOnceRegistered::Registration;
    const Bytes sealed = E2ECrypto::aesGCMEncrypt(bytesOf("hello newcomer"), key);
    struct Case {
        const char* name;
        std::int64_t conversation;
        std::function<ObjectUpdateFixture::EnvelopeBuilder&(ObjectUpdateFixture::EnvelopeBuilder&)> describe; // the batch's conversation rows
        bool before;                                                              // ... stand before the message
        Bytes stored;
        std::optional<Registration> registration;
    };
    const std::vector<Case> cases = {
        {"a member's summary after the message", 70,
         [](ObjectUpdateFixture::EnvelopeBuilder& e) -> ObjectUpdateFixture::EnvelopeBuilder& {
             return e.create(23, 70'000'001, {{"id", std::int64_t{70'000'001}}, {"conversation_id", std::int64_t{70}},
                                              {"user_id", std::int64_t{1}}, {"conv_type", std::int32_t{1}},
                                              {"peer_user_id", std::int64_t{5}}});
         },
         false, bytesOf("hello newcomer"), Registration{70, 5, std::nullopt}},
        {"a group conversation's update before the message", 71,
         [](ObjectUpdateFixture::EnvelopeBuilder& e) -> ObjectUpdateFixture::EnvelopeBuilder& {
             return e.update(21, 71, {{"conv_type", std::int32_t{2}}, {"group_id", std::int64_t{9}}});
         },
         true, bytesOf("hello newcomer"), Registration{71, std::nullopt, 9}},
        {"a summary naming neither peer nor group", 72,
         [](ObjectUpdateFixture::EnvelopeBuilder& e) -> ObjectUpdateFixture::EnvelopeBuilder& {
             return e.create(23, 72'000'001, {{"id", std::int64_t{72'000'001}}, {"conversation_id", std::int64_t{72}}});
         },
         false, sealed, std::nullopt},
    };
    std::uint64_t position = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registered->registrations.clear();
        ++position;
        const std::int64_t id = 2000 + static_cast<std::int64_t>(position);
        auto envelope = f.envelope(1, stream, position);
        if (c.before) c.describe(envelope);
        envelope.create(20, id, message(id, sealed, c.conversation));
        if (!c.before) c.describe(envelope);
        routes.appendAndPush(1, stream, position, envelope.bytes());
        ASSERT_TRUE(reaches(position));
        runUntilIdle();
        const auto stored = db->messages(c.conversation);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].payload, c.stored);
        const auto expected = c.registration ? std::vector<Registration>{*c.registration} : std::vector<Registration>{};
        EXPECT_EQ(registered->registrations, expected);
    }
}

TEST_F(PushedUpdateProjection, GapRepairAsksTheRouteOfTheStreamsDomain) {
    struct Case {
        std::uint32_t domain;
        const char* route;
    };
    for (const auto& c : {Case{1, "conv"}, Case{2, "friend"}}) {
        for (std::uint64_t p = 1; p <= 3; ++p) routes.append(c.domain, stream, p, f.envelope(c.domain, stream, p).bytes());
        server.pushObjectUpdate(f.envelope(c.domain, stream, 1).bytes());
        ASSERT_TRUE(reaches(1, c.domain)) << c.route;
        server.pushObjectUpdate(f.envelope(c.domain, stream, 3).bytes());
        ASSERT_TRUE(runUntil([&] { return routes.diffRequests().size() == c.domain; }, 3s)) << c.route;
        EXPECT_EQ(routes.diffRequests().back(),
                  (FakeSyncRoutes::DiffRequest{c.route, static_cast<std::int32_t>(c.domain), stream, 1, 200}));
        EXPECT_TRUE(reaches(3, c.domain)) << c.route;
    }
}

// The messages of a push are handed over before they are kept only when the push is the one its
// stream takes next: one already kept may have been edited or recalled since, and one past a gap
// waits for the repair, whose messages come with the read-back of the write.
TEST_F(PushedUpdateProjection, OnlyThePushItsStreamTakesNextIsHandedOverBeforeItIsKept) {
    client->setMessageLedger(std::make_shared<MessageLedger>(db, 7));
    // Each message handed over, and whether it was kept already.
    using Handed = std::pair<std::int64_t, bool>;
    std::vector<Handed> handed;
    client->setArrivedMessagesHandler([&](std::vector<ArrivedMessage> arrived) {
        for (const auto& a : arrived) handed.push_back({a.row.messageId, db->message(a.row.messageId).has_value()});
    });
    const auto push = [&](std::uint64_t position, std::int64_t id, const char* text) {
        const Bytes frame = f.envelope(1, stream, position).create(20, id, message(id, bytesOf(text))).bytes();
        routes.append(1, stream, position, frame);
        server.pushObjectUpdate(frame);
    };

    push(1, 900, "first");
    ASSERT_TRUE(reaches(1));
    // The first again, as a catch-up overlapping a push would bring it, then the next one.
    server.pushObjectUpdate(f.envelope(1, stream, 1).create(20, 900, message(900, bytesOf("replayed"))).bytes());
    push(2, 901, "second");
    ASSERT_TRUE(reaches(2));
    // Position 3 never pushed: the push at 4 waits for the repair.
    routes.append(1, stream, 3, f.envelope(1, stream, 3).create(20, 902, message(902, bytesOf("missed"))).bytes());
    push(4, 903, "past the gap");
    ASSERT_TRUE(reaches(4));
    push(5, 904, "after the repair");
    ASSERT_TRUE(reaches(5));
    runUntilIdle();

    EXPECT_EQ(handed, (std::vector<Handed>{{900, false}, {901, false}, {904, false}}));
    ASSERT_TRUE(db->message(900).has_value());
    EXPECT_EQ(db->message(900)->payload, bytesOf("first"));
    for (std::int64_t id : {902, 903}) EXPECT_TRUE(db->message(id).has_value()) << id;
}
