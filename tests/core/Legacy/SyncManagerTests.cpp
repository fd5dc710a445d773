/*
 * Checks how sync events and offline requests end up in the stores behind a SyncManager. Events
 * passed to apply change the text index and the object store, and the tests read both directly
 * through pointers the fixture shares with the manager's LocalDB. Offline requests go to a
 * separate pending store, where retry counts attempts. Steps inside a test build on each other, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include "core/Binlog/TypeRegistry.hpp"
#include "core/Generated/GeneratedTypes.hpp"
#include "core/Sync/SyncManager.hpp"

using namespace zuno;

namespace {

// The stores are declared before sync because members are initialized in declaration order and
// sync's initializer uses these pointers.
struct SyncFixture : ::testing::Test {
    std::shared_ptr<ObjectStore> objects = std::make_shared<ObjectStore>(std::make_shared<TypeRegistry>());
    std::shared_ptr<FTSIndex> fts = std::make_shared<FTSIndex>();
    std::shared_ptr<PendingRequestStore> pending = std::make_shared<PendingRequestStore>();
    SyncManager sync{std::make_shared<LocalDB>(objects, fts), pending};
    const std::uint64_t messageType = GeneratedTypes::message().typeID;
};

} // namespace

TEST_F(SyncFixture, ReplaysAndBurnsNeverReindexAMessage) {
    sync.apply(SyncEvent::createMessage(5, "first text"));
    sync.apply(SyncEvent::createMessage(5, "second text"));
    // The replay of id 5 is dropped whole: the stored text is still the first one.
    EXPECT_EQ(fts->record(5), (FTSRecord{5, "first text", false}));
    EXPECT_FALSE(objects->get(5, messageType).has_value());  // creations leave the object store alone

    sync.apply(SyncEvent::burnMessage(5));
    EXPECT_EQ(fts->record(5), (FTSRecord{5, "first text", true}));
    ASSERT_TRUE(objects->get(5, messageType).has_value());
    EXPECT_TRUE(objects->get(5, messageType)->deleted);
    EXPECT_EQ(sync.replayedMessageIDs, (std::set<std::int64_t>{5}));

    // Burned before it was ever created: never indexed, even when the creation comes later.
    sync.apply(SyncEvent::burnMessage(6));
    sync.apply(SyncEvent::createMessage(6, "too late"));
    EXPECT_EQ(fts->record(6), (FTSRecord{6, "", true}));
    EXPECT_TRUE(fts->search("late").empty());
    EXPECT_TRUE(objects->get(6, messageType)->deleted);
    EXPECT_EQ(sync.burnedMessageIDs, (std::set<std::int64_t>{5, 6}));

    // A second burn changes nothing, not even a later re-index by someone else.
    fts->upsert(6, "indexed elsewhere");
    // The upsert has cleared the deleted flag, so a burn that took effect again would set it back
    // to true.
    sync.apply(SyncEvent::burnMessage(6));
    EXPECT_FALSE(fts->record(6)->deleted);
}

TEST_F(SyncFixture, SchemaChangesAreRecordedInArrivalOrder) {
    sync.apply(SyncEvent::schemaChanged("h1"));
    sync.apply(SyncEvent::schemaChanged("h2"));
    sync.apply(SyncEvent::schemaChanged("h1"));
    EXPECT_EQ(sync.fetchedSchemaHashes, (std::vector<std::string>{"h1", "h2", "h1"}));
    EXPECT_FALSE(sync.isPausedForSchema);
}

TEST_F(SyncFixture, OfflineQueueKeepsOneRequestPerIdInIdOrderAndCountsRetries) {
    sync.enqueueOffline("im", {1}, "b");
    sync.enqueueOffline("im", {2}, "a");
    sync.enqueueOffline("conv", {3}, "c");
    // Reusing id b replaces its kind and payload, so four calls leave three requests.
    sync.enqueueOffline("friend", {4, 4}, "b");
    EXPECT_EQ(sync.pendingRequests(), (std::vector<PendingRequest>{
                                          {"a", "im", {2}, 0}, {"b", "friend", {4, 4}, 0}, {"c", "conv", {3}, 0}}));
    EXPECT_EQ(sync.retry("b")->attempt, 1);
    EXPECT_EQ(sync.retry("b")->attempt, 2);
    EXPECT_EQ(sync.retry("never"), std::nullopt);
    // Index 1 is b, since the order is a, b, c; the count of 2 shows that retry writes back to the
    // shared store.
    EXPECT_EQ(pending->all()[1], (PendingRequest{"b", "friend", {4, 4}, 2}));

    // A re-queued request starts counting again.
    sync.enqueueOffline("friend", {5}, "b");
    EXPECT_EQ(sync.retry("b")->attempt, 1);
}

// Both managers use one database, yet a request queued in one does not show up in the other.
TEST(SyncManager, DefaultsToItsOwnEmptyQueue) {
    auto db = std::make_shared<LocalDB>(std::make_shared<ObjectStore>(std::make_shared<TypeRegistry>()),
                                        std::make_shared<FTSIndex>());
    SyncManager one(db);
    SyncManager other(db);
    one.enqueueOffline("im", {}, "x");
    EXPECT_EQ(one.pendingRequests().size(), 1u);
    EXPECT_TRUE(other.pendingRequests().empty());
}
