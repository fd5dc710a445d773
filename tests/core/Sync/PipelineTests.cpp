/*
 * Exercises the path of an update envelope: its stream position is checked, its domain and types
 * are looked up in the registry, its blocks go to an object store and the new position goes to a
 * sync-state store. The pipeline tests run over in-memory stores or over SQLite stores that share
 * one database, where a batch and its position must land together. Positions are kept per domain
 * and stream, start at 0 and move on by one envelope at a time, so most tests first bring a stream
 * to a known position and then deliver something wrong. The later tests drive the two sync-state
 * stores directly, for their shared rules and their differences, and end with the built-in schema.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/Binlog/ObjectStore.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "core/Storage/Database.hpp"
#include "core/Storage/DatabaseError.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Sync/ObjectUpdatePipeline.hpp"
#include "core/Sync/SQLiteSyncStateStore.hpp"
#include "core/Sync/SyncStateStore.hpp"
#include "core/Sync/ZunoRuntimeObjectUpdateRegistry.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

using namespace zuno;
using test::ObjectUpdateFixture;

namespace {

using E = ObjectUpdatePipelineError;

// Returns the pipeline error thrown by f, or nullopt if f returns normally. Another kind of
// exception is not caught here and fails the calling test, so a store error cannot pass for a
// pipeline error.
template <class F>
std::optional<E> pipelineError(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// A pipeline over the in-memory stores.
struct MemoryPipeline {
    // Members are initialised in declaration order, so the registry must come before the stores
    // and the pipeline that are built from it. They share it by pointer, which is how a schema
    // loaded later reaches them.
    std::shared_ptr<TypeRegistry> registry = ZunoRuntimeObjectUpdateRegistry::make();
    std::shared_ptr<ObjectStore> objects = std::make_shared<ObjectStore>(registry);
    std::shared_ptr<SyncStateStore> states = std::make_shared<SyncStateStore>();
    ObjectUpdatePipeline pipeline{registry, objects, states};
    ObjectUpdateFixture f{ZunoRuntimeObjectUpdateRegistry::schema()};

    // Builds a domain 1 envelope that creates one object of type 20 in conversation 5. Position
    // and object ID are separate arguments so that a test can repeat a position with a new object
    // and see whether it was stored.
    ObjectUpdateEnvelope message(std::uint64_t position, std::int64_t id, std::int64_t stream = 1) const {
        return f.envelope(1, stream, position).create(20, id, {{"id", id}, {"conversation_id", std::int64_t{5}}}).envelope();
    }
};

// An object store that fails every batch.
struct FailingStore : ObjectStoring {
    void apply(const ObjectUpdateBatch&) override { throw std::runtime_error("disk full"); }
    std::optional<StoredObject> get(std::int64_t, std::uint64_t) const override { return std::nullopt; }
};

// A SQLite sync-state store whose group commit can be made to fail at its end.
struct FailingCommitStates : SQLiteSyncStateStore {
    using SQLiteSyncStateStore::SQLiteSyncStateStore;
    bool failCommit = false;
    // The throw happens inside the callable passed to the base class, after the work has returned.
    // The envelopes have then been applied one by one, yet the group as a whole must still fail.
    void commitTogether(const std::function<void()>& work) override {
        SQLiteSyncStateStore::commitTogether([&] {
            work();
            if (failCommit) throw std::runtime_error("disk I/O error");
        });
    }
};

// A pipeline over the SQLite stores of one in-memory database.
struct SQLitePipeline {
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
    std::shared_ptr<TypeRegistry> registry = ZunoRuntimeObjectUpdateRegistry::make();
    // The state store and the object store below must use the same db; with separate databases a
    // batch and its position could not share a transaction.
    std::shared_ptr<FailingCommitStates> states = std::make_shared<FailingCommitStates>(db);
    ObjectUpdatePipeline pipeline{
        registry, std::make_shared<SQLiteObjectStore>(db, registry, ZunoRuntimeObjectUpdateRegistry::schemaHash()), states};
    ObjectUpdateFixture f{ZunoRuntimeObjectUpdateRegistry::schema()};
};

} // namespace

TEST(ObjectUpdatePipeline, PositionsAcceptOnlyTheNextOne) {
    MemoryPipeline p;
    // A new stream counts as being at position 0, so 0 is already stale and 1 is the first
    // position accepted.
    EXPECT_EQ(pipelineError([&] { p.pipeline.apply(p.message(0, 1)); }), E::stalePosition(0, 0));
    EXPECT_EQ(p.states->state(1, 1).status, SyncStreamStatus::notStarted); // stale records nothing
    p.pipeline.apply(p.message(1, 1));
    EXPECT_TRUE(p.objects->get(1, 20));

    // A repeated position changes nothing, not even the status.
    p.states->markFailed(1, 1, "x", "y");
    const auto before = p.states->state(1, 1);
    // Object 2 is new although position 1 is not. Its absence from the store shows that the batch
    // was not applied; note that get takes the object ID first and the type second.
    EXPECT_EQ(pipelineError([&] { p.pipeline.apply(p.message(1, 2)); }), E::stalePosition(1, 1));
    EXPECT_EQ(p.states->state(1, 1), before);
    EXPECT_FALSE(p.objects->get(2, 20));

    // Streams are independent.
    p.pipeline.apply(p.message(1, 3, /*stream*/ 2));
    EXPECT_EQ(p.states->position(1, 2), 1u);
}

TEST(ObjectUpdatePipeline, GapIsRecordedAndFilledInOrder) {
    MemoryPipeline p;
    for (std::uint64_t pos = 1; pos <= 5; ++pos) p.pipeline.apply(p.message(pos, static_cast<std::int64_t>(pos)));
    // With 1 to 5 applied the next position is 6. The envelope at 9 is refused and not kept for
    // later, so it has to be delivered again once 6 to 8 are in.
    EXPECT_EQ(pipelineError([&] { p.pipeline.apply(p.message(9, 9)); }), E::gapDetected(6, 9));
    auto s = p.states->state(1, 1);
    EXPECT_EQ(s.position, 5u);
    EXPECT_EQ(s.status, SyncStreamStatus::gapDetected);
    EXPECT_EQ(s.errorCode, "gap_detected");
    EXPECT_EQ(s.errorMessage, "expected 6, got 9");
    EXPECT_FALSE(p.objects->get(9, 20));

    // The first success after the gap makes the stream ready again, and the recorded error code
    // and message are cleared.
    for (std::uint64_t pos = 6; pos <= 9; ++pos) p.pipeline.apply(p.message(pos, static_cast<std::int64_t>(pos)));
    EXPECT_EQ(p.states->state(1, 1), (SyncStreamState{1, 1, 9, SyncStreamStatus::ready, std::nullopt, std::nullopt}));
}

TEST(ObjectUpdatePipeline, UnknownTypeAnywhereInTheBatchAppliesNothing) {
    MemoryPipeline p;
    // Types 20 and 21 are known and stand before the unknown type 99, so a pipeline that applied
    // blocks as it met them would leave objects 1 and 2 behind.
    auto envelope = p.f.envelope(1, 1, 1)
                        .create(20, 1, {{"id", std::int64_t{1}}})
                        .create(21, 2, {{"id", std::int64_t{2}}})
                        .block(DeleteBlock{3, 99})
                        .envelope();
    EXPECT_EQ(pipelineError([&] { p.pipeline.apply(envelope); }), E::unknownType(99));
    EXPECT_FALSE(p.objects->get(1, 20));
    EXPECT_FALSE(p.objects->get(2, 21));
    auto s = p.states->state(1, 1);
    // The position stays at 0, so the same envelope can be applied once its type is known; the
    // failure is recorded as retryable.
    EXPECT_EQ(s.position, 0u);
    EXPECT_EQ(s.status, SyncStreamStatus::failedRetryable);
    EXPECT_EQ(s.errorCode, "unknown_type");
    EXPECT_EQ(s.errorMessage, "unknown object type 99");
}

TEST(ObjectUpdatePipeline, UnknownDomainUntilASchemaWithItIsLoaded) {
    MemoryPipeline p;
    auto envelope = p.f.envelope(7, 3, 1).create(20, 1, {{"id", std::int64_t{1}}}).envelope();
    EXPECT_EQ(pipelineError([&] { p.pipeline.apply(envelope); }), E::unknownDomain(7));
    auto s = p.states->state(7, 3);
    EXPECT_EQ(s.errorCode, "unknown_domain");
    EXPECT_EQ(s.errorMessage, "unknown update domain 7");

    // Copies an existing domain entry under ID 7, so that the domain is the only thing the schema
    // gains. The pipeline loads it into the shared registry, as the hash check at the end shows.
    auto schema = ZunoRuntimeObjectUpdateRegistry::schema();
    schema.updateDomains.push_back(schema.updateDomains.front());
    schema.updateDomains.back().domainID = 7;
    schema.schemaHash = "server-1";
    p.pipeline.load(schema);
    // The refused envelope is accepted unchanged, because the earlier failure left stream 3 at
    // position 0.
    p.pipeline.apply(envelope);
    EXPECT_EQ(p.states->state(7, 3).status, SyncStreamStatus::ready);
    EXPECT_TRUE(p.objects->get(1, 20));
    EXPECT_EQ(p.registry->currentSchemaHash(), "server-1");
}

TEST(ObjectUpdatePipeline, StoreFailureKeepsPositionAndEmptyBatchAdvances) {
    auto registry = ZunoRuntimeObjectUpdateRegistry::make();
    auto states = std::make_shared<SyncStateStore>();
    ObjectUpdatePipeline failing(registry, std::make_shared<FailingStore>(), states);
    ObjectUpdateEnvelope empty{1, 1, 1, {}};
    // The store is called even for an envelope without blocks. Its exception reaches the caller as
    // it is, and unlike an unknown type or domain it leaves no failed status on the stream.
    EXPECT_THROW(failing.apply(empty), std::runtime_error);
    EXPECT_EQ(states->state(1, 1).status, SyncStreamStatus::notStarted);

    // This pipeline shares the state store with the failing one, so it continues from the position
    // that one left, which is still 0.
    ObjectUpdatePipeline working(registry, std::make_shared<ObjectStore>(registry), states);
    working.apply(empty); // the same envelope, delivered again
    EXPECT_EQ(states->position(1, 1), 1u);
}

// One envelope is one SQLite transaction with its stream position: a batch that fails part-way
// leaves neither its earlier blocks nor a new position behind.
TEST(ObjectUpdatePipeline, SQLiteBatchAndPositionLandTogetherOrNotAtAll) {
    SQLitePipeline p;
    // The names bind to the members of SQLitePipeline by position, so reordering or adding members
    // there requires the same change here.
    auto& [db, registry, states, pipeline, f] = p;
    const CreateBlock good = f.createBlock(20, 1, {{"id", std::int64_t{1}}, {"conversation_id", std::int64_t{5}},
                                                   {"msg_type", std::int32_t{1}}, {"payload", bytesOf("hello")}});
    CreateBlock broken = f.createBlock(20, 2, {{"id", std::int64_t{2}}});
    broken.fields.push_back(0x01); // a byte beyond the present fields

    auto envelope = f.envelope(1, 42, 1).block(good).block(broken).envelope();
    EXPECT_ANY_THROW(pipeline.apply(envelope));
    // The good block came first, so both its message row and its object record must have been
    // undone. Here objectRecord takes the type first and the object ID second, the reverse of get
    // on the object store.
    EXPECT_TRUE(db->messages(5).empty());
    EXPECT_FALSE(db->objectRecord(20, 1));
    EXPECT_EQ(states->position(1, 42), 0u);

    // Position 1 is used again: the failed attempt did not consume it.
    auto fixed = f.envelope(1, 42, 1).block(good).envelope();
    pipeline.apply(fixed);
    ASSERT_EQ(db->messages(5).size(), 1u);
    EXPECT_EQ(db->messages(5)[0].decodedText, "hello");
    EXPECT_EQ(states->state(1, 42).status, SyncStreamStatus::ready);
    EXPECT_EQ(states->position(1, 42), 1u);
}

// Envelopes applied as one group: each lands whole with its position or not at all, a refused
// one does not take the others down, and a repair stops the group where it is needed.
TEST(ObjectUpdatePipeline, GroupAppliesEachEnvelopeWholeUnderOneCommit) {
    ObjectUpdateFixture f(ZunoRuntimeObjectUpdateRegistry::schema());
    auto message = [&](std::uint64_t position, std::int64_t id) {
        return f.envelope(1, 1, position)
            .create(20, id, {{"id", id}, {"conversation_id", std::int64_t{5}}, {"seq", id}})
            .envelope();
    };
    CreateBlock broken = f.createBlock(20, 99, {{"id", std::int64_t{99}}});
    broken.fields.push_back(0x01); // a byte beyond the present fields
    // Envelope 2 with a good block first and a broken one after it.
    const auto half = f.envelope(1, 1, 2).block(f.createBlock(20, 20, {{"id", std::int64_t{20}}, {"conversation_id", std::int64_t{5}}}))
                          .block(broken)
                          .envelope();
    const auto unknownType = f.envelope(1, 1, 2).block(DeleteBlock{3, 77}).envelope();

    // The kinds of result a test case can expect. They are told apart below by exception type,
    // with schemaMiss covering the pipeline errors that are neither stale nor gap.
    enum Outcome { applied, stale, gap, schemaMiss, storeError };
    // The outcomes can be fewer than the envelopes in the group: a gap or a schema miss is the
    // last one reported, and the envelopes after it are not tried.
    struct Case {
        const char* name;
        std::vector<ObjectUpdateEnvelope> group;
        bool failCommit;
        std::vector<Outcome> outcomes;
        std::uint64_t position;
        std::vector<std::int64_t> ids;
    };
    // Take the half-broken case: envelope 1 applies, half throws and leaves the position at 1, so
    // envelope 3 arrives where 2 is expected and is a gap. That stops the group, and envelope 4
    // has no outcome. A stale envelope or a store error does not stop the group by itself.
    const std::vector<Case> cases = {
        {"all apply", {message(1, 1), message(2, 2), message(3, 3)}, false, {applied, applied, applied}, 3, {1, 2, 3}},
        {"a stale one is skipped", {message(1, 1), message(1, 10), message(2, 2)}, false, {applied, stale, applied}, 2, {1, 2}},
        {"a failed one leaves nothing and the next waits for the repair",
         {message(1, 1), half, message(3, 3), message(4, 4)}, false, {applied, storeError, gap}, 1, {1}},
        {"a schema miss stops the group", {message(1, 1), unknownType, message(3, 3)}, false, {applied, schemaMiss}, 1, {1}},
        {"a gap first", {message(2, 2), message(3, 3)}, false, {gap}, 0, {}},
        {"a failed commit lands nothing", {message(1, 1), message(2, 2)}, true, {storeError, storeError}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own database, since a position left by the previous case would turn
        // the next envelope 1 into a stale one.
        SQLitePipeline p;
        p.states->failCommit = c.failCommit;

        const auto got = p.pipeline.applyGroup(c.group);
        std::vector<Outcome> kinds;
        for (const auto& outcome : got) {
            // A null exception pointer is how applyGroup reports an envelope that was applied.
            if (!outcome) {
                kinds.push_back(applied);
                continue;
            }
            try {
                std::rethrow_exception(outcome);
            } catch (const E& e) {
                kinds.push_back(e.as<E::StalePosition>() ? stale : e.as<E::GapDetected>() ? gap : schemaMiss);
            } catch (...) {
                kinds.push_back(storeError);
            }
        }
        // When the shared commit fails, envelopes that had applied without trouble are reported as
        // store errors too, so a caller never takes undone work for stored work.
        EXPECT_EQ(kinds, c.outcomes);
        EXPECT_EQ(p.states->position(1, 1), c.position);
        std::vector<std::int64_t> ids;
        for (const auto& m : p.db->messages(5)) ids.push_back(m.messageId);
        EXPECT_EQ(ids, c.ids);
        // Object 20 is the good first block of half; finding it would mean that the envelope had
        // been split.
        EXPECT_FALSE(p.db->objectRecord(20, 20)) << "half of an envelope landed";
    }
}

// A stream whose row cannot be read is not a new stream: the apply fails, and neither the
// pipeline nor the store writes position 0 over the stored one.
TEST(ObjectUpdatePipeline, UnreadablePositionFailsTheApplyAndIsNeverWrittenBack) {
    SQLitePipeline p;
    auto& [db, registry, states, pipeline, f] = p;
    auto message = [&](std::uint64_t position) {
        const auto id = static_cast<std::int64_t>(position);
        return f.envelope(1, 1, position).create(20, id, {{"id", id}, {"conversation_id", std::int64_t{5}}}).envelope();
    };
    for (std::uint64_t p = 1; p <= 5; ++p) pipeline.apply(message(p));
    auto& raw = db->connection();
    // Reads the row with plain SQL, past the state store under test, so that a damaged row can
    // still be inspected. The typeof column tells whether the state is still the text put there
    // below. The reset ends the statement before the read section closes.
    const auto storedRow = [&] {
        return raw.read([&] {
            auto& st = raw.prepared("SELECT position, typeof(state) FROM sync_states WHERE domain_id = 1 AND stream_id = 1");
            EXPECT_TRUE(st.step());
            auto row = std::to_string(st.int64At(0)) + " " + st.textAt(1);
            st.reset();
            return row;
        });
    };
    // SQLite stores text that is not a number even in an integer column, which gives a row whose
    // position is intact but whose state cannot be read.
    raw.write([&] { raw.execute("UPDATE sync_states SET state = 'unreadable'"); });
    ASSERT_EQ(storedRow(), "5 text");

    struct Case {
        const char* name;
        ObjectUpdateEnvelope envelope;
    };
    // With a readable row these would be applied, stale, a gap and an unknown type. All four must
    // give the database error instead, which means the stored position is read before any of those
    // decisions is made.
    const std::vector<Case> cases = {
        {"the next position", message(6)},
        {"an old position", message(1)},
        {"a gap", message(9)},
        {"an unknown type", f.envelope(1, 1, 6).block(DeleteBlock{3, 99}).envelope()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(pipeline.apply(c.envelope), sql::DatabaseError);
        EXPECT_EQ(storedRow(), "5 text");
    }
    // These direct calls do not throw, but they must not replace the row either. A store that took
    // the unreadable row for a new stream would write its own position over the 5.
    states->advance(1, 1, 3);
    states->markGap(1, 1, 6, 9);
    states->markFailed(1, 1, "x", "y");
    EXPECT_EQ(storedRow(), "5 text");
    EXPECT_EQ(db->messages(5).size(), 5u);

    // State 1 is ready. Once the row is readable again the stream goes on from the preserved 5, so
    // 6 is the next position.
    raw.write([&] { raw.execute("UPDATE sync_states SET state = 1"); });
    pipeline.apply(message(6));
    EXPECT_EQ(states->position(1, 1), 6u);
}

// Behaviour both sync-state stores share.
class SyncStateStores : public ::testing::TestWithParam<std::string> {
protected:
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
    // The store is chosen by the test parameter, and db must be declared first because the SQLite
    // store is built from it. The explicit pointer type on one branch gives both branches of the
    // conditional a common type.
    std::shared_ptr<SyncStateStoring> store = GetParam() == "sqlite"
                                                  ? std::shared_ptr<SyncStateStoring>(std::make_shared<SQLiteSyncStateStore>(db))
                                                  : std::make_shared<SyncStateStore>();
};

TEST_P(SyncStateStores, NewStreamFailureAndAdvanceRules) {
    EXPECT_EQ(store->state(3, -4), (SyncStreamState{3, -4, 0, SyncStreamStatus::notStarted, std::nullopt, std::nullopt}));
    store->markFailed(3, -4, "c", "m");
    EXPECT_EQ(store->state(3, -4).status, SyncStreamStatus::failedRetryable);
    EXPECT_EQ(store->position(3, -4), 0u);

    // The store accepts a jump from 0 to 5. Refusing gaps is the job of the pipeline, while the
    // store only makes sure that a position does not go back.
    store->advance(1, 1, 5);
    store->markFailed(1, 1, "c", "m");
    const auto failed = store->state(1, 1);
    // Advancing to the same or a lower position changes nothing at all, so a late repeat cannot
    // clear a recorded failure.
    store->advance(1, 1, 5);
    store->advance(1, 1, 3);
    EXPECT_EQ(store->state(1, 1), failed);
    EXPECT_EQ(failed.position, 5u);

    store->markGap(1, 1, 6, 9);
    EXPECT_EQ(store->state(1, 1).status, SyncStreamStatus::gapDetected);
    // A real step forward, from 5 to 6, sets the status to ready and drops the error.
    store->advance(1, 1, 6);
    EXPECT_EQ(store->state(1, 1), (SyncStreamState{1, 1, 6, SyncStreamStatus::ready, std::nullopt, std::nullopt}));
}

TEST_P(SyncStateStores, ApplyAndAdvanceRollsBackWithTheWork) {
    store->advance(1, 1, 2);
    // An exception from the work reaches the caller and the position stays at 2, so position 3 can
    // be tried again below.
    EXPECT_THROW(store->applyAndAdvance(1, 1, 3, [] { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(store->position(1, 1), 2u);
    int ran = 0;
    store->applyAndAdvance(1, 1, 3, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(store->position(1, 1), 3u);
}

// Runs the parameterised tests above once per store. The fixture compares only with "sqlite", so a
// misspelt name would silently select the memory store.
INSTANTIATE_TEST_SUITE_P(Both, SyncStateStores, ::testing::Values("memory", "sqlite"));

TEST(SyncStateStores, TheTwoStoresReportProblemsDifferently) {
    auto db = std::make_shared<LocalDatabase>(std::nullopt);
    SQLiteSyncStateStore sqlite(db);
    SyncStateStore memory;
    for (SyncStateStoring* s : {static_cast<SyncStateStoring*>(&sqlite), static_cast<SyncStateStoring*>(&memory)}) {
        s->advance(1, 1, 5);
        s->markGap(1, 1, 6, 9);
        s->markFailed(7, 1, "unknown_domain", "unknown update domain 7");
    }
    // SQLite keeps a numeric error code, which reads back as text such as "1" for a gap. For the
    // failure in domain 7 the code is "2", and the original code name survives as a prefix of the
    // message.
    EXPECT_EQ(sqlite.state(1, 1), (SyncStreamState{1, 1, 5, SyncStreamStatus::gapDetected, "1", "expected 6, got 9"}));
    EXPECT_EQ(memory.state(1, 1),
              (SyncStreamState{1, 1, 5, SyncStreamStatus::gapDetected, "gap_detected", "expected 6, got 9"}));
    EXPECT_EQ(sqlite.state(7, 1).errorCode, "2");
    EXPECT_EQ(sqlite.state(7, 1).errorMessage, "unknown_domain: unknown update domain 7");
    EXPECT_EQ(memory.state(7, 1).errorCode, "unknown_domain");
    EXPECT_EQ(memory.state(7, 1).errorMessage, "unknown update domain 7");

    // The full unsigned range lives in memory; SQLite keeps what a signed column can hold.
    memory.advance(2, 1, UINT64_MAX);
    EXPECT_EQ(memory.position(2, 1), UINT64_MAX);
    // UINT64_MAX does not fit a signed 64-bit column. A plain advance leaves the stream at 0
    // without an error, while applyAndAdvance throws, so its caller learns that the position was
    // not recorded.
    sqlite.advance(2, 1, UINT64_MAX);
    EXPECT_EQ(sqlite.position(2, 1), 0u);
    EXPECT_THROW(sqlite.applyAndAdvance(2, 1, UINT64_MAX, [] {}), std::out_of_range);
}

TEST(SyncStateStores, SQLiteReadsOddRowsAsDefaults) {
    auto db = std::make_shared<LocalDatabase>(std::nullopt);
    SQLiteSyncStateStore store(db);
    struct Case {
        std::int64_t position;
        std::int32_t state;
        std::uint64_t readPosition;
        SyncStreamStatus status;
    };
    // State numbers outside the known range, such as 9 and -1, read as notStarted without losing
    // the position. A negative position reads as 0, since the interface returns it unsigned.
    const std::vector<Case> cases = {
        {4, 9, 4, SyncStreamStatus::notStarted},  {4, 0, 4, SyncStreamStatus::notStarted},
        {-5, 1, 0, SyncStreamStatus::ready},      {7, 4, 7, SyncStreamStatus::failedFatal},
        {7, -1, 7, SyncStreamStatus::notStarted},
    };
    for (const auto& c : cases) {
        // Writes the row directly, because the store's own methods would not produce such values.
        // The error code 0 must read back as no error, not as the text "0".
        db->upsertSyncState(1, 1, c.position, c.state, 0, "");
        auto s = store.state(1, 1);
        EXPECT_EQ(s.position, c.readPosition) << c.state;
        EXPECT_EQ(s.status, c.status) << c.state;
        EXPECT_EQ(s.errorCode, std::nullopt);
        EXPECT_EQ(s.errorMessage, std::nullopt);
    }
}

TEST(ZunoRuntimeObjectUpdateRegistry, BuiltInSchemaContent) {
    auto a = ZunoRuntimeObjectUpdateRegistry::make();
    auto b = ZunoRuntimeObjectUpdateRegistry::make();
    EXPECT_EQ(a->currentSchemaHash(), "zunora-runtime");
    EXPECT_TRUE(a->domain(1));
    EXPECT_TRUE(a->domain(2));
    EXPECT_FALSE(a->domain(3));
    EXPECT_EQ(a->domain(1)->diffRoute, "conv.diff");
    EXPECT_EQ(a->domain(2)->snapshotRoute, "friend.list");
    for (std::uint64_t t : {12, 18, 20, 21, 23, 24}) EXPECT_TRUE(a->descriptor(t)) << t;
    for (std::uint64_t t : {10, 22, 30, 40, 0}) EXPECT_FALSE(a->descriptor(t)) << t;

    auto message = *a->descriptor(20);
    ASSERT_EQ(message.fields.size(), 14u);
    // Field numbers start at 1 and vector indexes at 0, so index 5 holds field 6. Inserting a
    // field in the middle would shift these checks.
    EXPECT_EQ(message.fields[5], (FieldDescriptor{6, "payload", FieldType::bytes, false, false}));
    EXPECT_EQ(message.fields[6], (FieldDescriptor{7, "nonce", FieldType::bytes, false, false}));
    EXPECT_EQ(message.fields[0], (FieldDescriptor{1, "id", FieldType::int64, true, false}));
    auto summary = *a->descriptor(23);
    ASSERT_EQ(summary.fields.size(), 18u);
    EXPECT_EQ(summary.fields[11], (FieldDescriptor{12, "last_read_seq", FieldType::int64, false, false}));
    EXPECT_EQ(a->descriptor(21)->fields[12].fieldName, "last_message_seq");

    // Two registries are independent.
    BinlogSchema other;
    other.schemaHash = "server";
    a->load(other);
    EXPECT_FALSE(a->descriptor(20));
    EXPECT_TRUE(b->descriptor(20));
    EXPECT_EQ(ZunoRuntimeObjectUpdateRegistry::schema(), ZunoRuntimeObjectUpdateRegistry::schema());
}
