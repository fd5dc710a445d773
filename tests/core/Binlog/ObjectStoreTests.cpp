/*
 * Exercises how ObjectStore folds batches of create, update and delete blocks into one stored
 * object per type and id. Blocks take effect in list order: a create replaces the object, an
 * update merges into its fields, and a delete only marks it, keeping the fields as a tombstone.
 * Merging needs the type's descriptor from the shared registry, so the fixture registers one type
 * and leaves another unknown. Most tests apply a batch and compare the whole stored object,
 * deleted flag included.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/Binlog/ObjectStore.hpp"
#include "core/Binlog/TypeRegistry.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"

namespace zuno {
namespace {

using binlog_test::expectBinlogError;
using binlog_test::hex;

// Type 20 has fields 1 int64, 2 string, 3 bool; type 99 is unknown to the registry.
class ObjectStoreTest : public ::testing::Test {
protected:
    // The store receives the registry before type 20 is registered, so the merges below work only
    // if it shares that object and looks types up later. The registry member must stay declared
    // before the store, because members are initialised in declaration order.
    ObjectStoreTest() : registry(std::make_shared<TypeRegistry>()), store(registry) {
        registry->register_(TypeDescriptor{20, "Message",
                                           {FieldDescriptor{1, "id", FieldType::int64},
                                            FieldDescriptor{2, "text", FieldType::string},
                                            FieldDescriptor{3, "flag", FieldType::bool_}}});
    }

    static ObjectUpdateBlock create(std::int64_t id, std::uint64_t type, const char* mask, const char* fields) {
        return CreateBlock{id, type, BitMask(hex(mask)), hex(fields)};
    }
    static ObjectUpdateBlock update(std::int64_t id, std::uint64_t type, const char* mask, const char* fields,
                                    std::vector<FieldLogOp> ops = {}) {
        return UpdateBlock{id, type, BitMask(hex(mask)), hex(fields), std::move(ops)};
    }
    static ObjectUpdateBlock del(std::int64_t id, std::uint64_t type) { return DeleteBlock{id, type}; }

    std::shared_ptr<TypeRegistry> registry;
    ObjectStore store;
};

TEST_F(ObjectStoreTest, CreateUpdateDeleteLeavesTombstoneWithMergedFields) {
    store.apply({{create(1, 20, "0e", "02 03616263 00"), update(1, 20, "04", "02 6869"), del(1, 20)}});
    EXPECT_EQ(store.get(1, 20), (StoredObject{1, 20, hex("02 026869 00"), BitMask(hex("0e")), true}));
}

// A tombstone is still returned by get, with its deleted flag set; only an id that was never
// stored gives nullopt. Deleting twice changes nothing.
TEST_F(ObjectStoreTest, DeleteOfUnknownObjectLeavesEmptyTombstone) {
    store.apply({{del(5, 20), del(5, 20)}});
    EXPECT_EQ(store.get(5, 20), (StoredObject{5, 20, {}, BitMask(), true}));
    EXPECT_EQ(store.get(6, 20), std::nullopt);
}

TEST_F(ObjectStoreTest, UpdateAfterDeleteRevivesWithOldFieldsMerged) {
    store.apply({{create(1, 20, "06", "02 0161"), del(1, 20)}});
    store.apply({{update(1, 20, "08", "01")}});
    EXPECT_EQ(store.get(1, 20), (StoredObject{1, 20, hex("02 0161 01"), BitMask(hex("0e")), false}));
}

TEST_F(ObjectStoreTest, CreateReplacesWholesaleAndRevives) {
    store.apply({{create(1, 20, "06", "02 0161"), del(1, 20), create(1, 20, "08", "01")}});
    EXPECT_EQ(store.get(1, 20), (StoredObject{1, 20, hex("01"), BitMask(hex("08")), false}));
}

// Without a descriptor the store cannot tell where one field ends, so the new bytes and mask take
// the place of the old ones.
TEST_F(ObjectStoreTest, UpdateOfUnknownTypeReplacesWithoutMerge) {
    store.apply({{create(1, 99, "06", "02 0161"), update(1, 99, "ff", "aabbcc")}});
    EXPECT_EQ(store.get(1, 99), (StoredObject{1, 99, hex("aabbcc"), BitMask(hex("ff")), false}));
}

// The mask 08 is disregarded when the payload is empty. Merging it would fail, because a bool
// needs one byte, and taking over the bit alone would leave mask and fields out of step.
TEST_F(ObjectStoreTest, EmptyUpdatePayloadKeepsFieldsAndMask) {
    store.apply({{create(1, 20, "06", "02 0161"), update(1, 20, "08", "")}});
    EXPECT_EQ(store.get(1, 20), (StoredObject{1, 20, hex("02 0161"), BitMask(hex("06")), false}));
}

// The increment itself leaves no trace in fields or mask; the update merely brings the object into
// being.
TEST_F(ObjectStoreTest, LogOperationsOnlyCreateAnEmptyLiveObject) {
    store.apply({{update(3, 20, "", "", {FieldLogOp{2, FieldLogOpKind::increment, 1, {}, {}, 0}})}});
    EXPECT_EQ(store.get(3, 20), (StoredObject{3, 20, {}, BitMask(), false}));
}

// "05 61" announces five bytes and has one, so the merge for object 1 throws. Object 2 came
// earlier and stays, object 1 keeps its old fields, and object 3 is never reached: a batch is not
// rolled back.
TEST_F(ObjectStoreTest, FailedMergeStopsTheBatchKeepingEarlierBlocks) {
    store.apply({{create(1, 20, "02", "04")}});
    const ObjectUpdateBatch batch{{create(2, 20, "02", "06"), update(1, 20, "04", "05 61"), create(3, 20, "02", "08")}};
    expectBinlogError([&] { store.apply(batch); }, BinlogError::unexpectedEOF());
    EXPECT_EQ(store.get(2, 20), (StoredObject{2, 20, hex("06"), BitMask(hex("02")), false}));
    EXPECT_EQ(store.get(1, 20), (StoredObject{1, 20, hex("04"), BitMask(hex("02")), false}));
    EXPECT_EQ(store.get(3, 20), std::nullopt);
}

TEST_F(ObjectStoreTest, KeysSeparateTypeAndObject) {
    // The arguments are id then type, but the key is written type first. Without the colon, both
    // of the first two keys would be "123" and the two objects would collide.
    EXPECT_EQ(ObjectStore::key(23, 1), "1:23");
    EXPECT_EQ(ObjectStore::key(3, 12), "12:3");
    EXPECT_EQ(ObjectStore::key(-1, 20), "20:-1");
    store.apply({{create(23, 1, "", ""), create(3, 12, "01", "")}});
    EXPECT_EQ(store.get(23, 1)->presentMask, BitMask());
    EXPECT_EQ(store.get(3, 12)->presentMask, BitMask(hex("01")));
}

TEST_F(ObjectStoreTest, TombstoneAndRemove) {
    store.apply({{create(1, 20, "02", "04")}});
    store.tombstone(1, 20);
    EXPECT_EQ(store.get(1, 20), (StoredObject{1, 20, hex("04"), BitMask(hex("02")), true}));
    store.remove(1, 20);
    EXPECT_EQ(store.get(1, 20), std::nullopt);
    // Removing an absent object is harmless.
    store.remove(1, 20);
}

TEST_F(ObjectStoreTest, GetReturnsACopy) {
    store.apply({{create(1, 20, "02", "04")}});
    auto copy = store.get(1, 20);
    copy->fields.clear();
    EXPECT_EQ(store.get(1, 20)->fields, hex("04"));
}

TEST_F(ObjectStoreTest, WorksThroughTheInterface) {
    ObjectStoring& storing = store;
    storing.apply({{create(1, 20, "02", "04")}});
    EXPECT_TRUE(storing.get(1, 20).has_value());
}

} // namespace
} // namespace zuno
