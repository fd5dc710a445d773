/*
 * Sends batches of create, update and delete blocks through a SQLiteObjectStore and checks what
 * each leaves behind: the raw object row, the message or conversation row projected from it, and
 * the number of change notifications. Store and assertions share one LocalDatabase, so a test can
 * also plant read-model rows directly and see how a later block treats them. The fixture is
 * rebuilt for each test. Later tests cover failure and nesting: a batch is applied as a whole or
 * not at all, and notifications wait for the outermost commit.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <limits>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/ObjectStoreError.hpp"
#include "core/Binlog/SQLiteObjectStore.hpp"
#include "tests/core/Storage/ProjectionTestSupport.hpp"
#include "tests/core/Storage/StorageTestSupport.hpp"

namespace zuno {
namespace {

using namespace testing_storage;

class Projection : public ::testing::Test {
protected:
    // db and registry have to be declared before store, because members are initialised in
    // declaration order and store is built from both.
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
    std::shared_ptr<TypeRegistry> registry = runtimeLikeRegistry();
    SQLiteObjectStore store{db, registry, "zunora-runtime"};
    // The count runs on through the whole test, so later checks compare running totals or a saved
    // `before` value.
    ReadModelChangeCounter changes;

    // One call is one batch and commits as a unit; tests that need an earlier block committed
    // first make two calls.
    void apply(std::vector<ObjectUpdateBlock> blocks) { store.apply(ObjectUpdateBatch{std::move(blocks)}); }
    // A table name cannot be bound as an SQL parameter, so it is joined into the text; the callers
    // pass literals.
    std::int64_t count(const std::string& table) {
        return scalarInt(db->connection(), "SELECT COUNT(*) FROM " + table);
    }
};

TEST_F(Projection, MessageCreateWritesObjectRowAndEveryMessageColumn) {
    auto fields = textMessageFields(9, 3, "  hello world \n")
                      .set(1, std::int64_t{500})
                      .set(9, std::int64_t{2})
                      .set(10, true)
                      .set(13, std::int64_t{499})
                      .set(14, std::int64_t{1234});
    apply({createBlock(20, 500, fields)});

    EXPECT_EQ(changes.count(), 1);
    auto record = db->objectRecord(20, 500);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->schemaHash, "zunora-runtime");
    // The object row keeps the encoded bytes and the mask exactly as they were sent, including
    // field 9, which the expected message row below does not name.
    EXPECT_EQ(record->payload, fields.payload());
    EXPECT_EQ(record->presentMask, fields.mask().toBytes());

    // The payload keeps its surrounding spaces and newline, while the search text is trimmed to
    // "hello world". The time ends in 003 because the helper adds seq 3 to its base.
    DBMessage expected{.messageId = 500, .conversationId = 9, .senderId = 42, .seq = 3, .msgType = 1,
                       .payload = bytesOf("  hello world \n"), .nonce = {}, .sentAtMs = 1'700'000'000'003,
                       .recalled = true, .editedAtMs = 1234, .parentMessageId = 499, .decodedText = "hello world"};
    EXPECT_EQ(db->messages(9), std::vector<DBMessage>{expected});

    // A sealed body keeps no search text.
    apply({createBlock(20, 501, textMessageFields(9, 4, "hello again").set(7, Bytes(12, 1)))});
    // Rows come back in seq order, so back() is message 501 with seq 4.
    EXPECT_FALSE(db->messages(9).back().decodedText);
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(Projection, SummaryCreateWritesEveryConversationColumn) {
    // The object id is 7 but field 2 says 77, and the expected row is keyed by 77: the stored
    // field wins over the object id when it is present.
    auto fields = Fields{}
                      .set(1, std::int64_t{7})
                      .set(2, std::int64_t{77})
                      .set(3, std::int64_t{1})
                      .set(4, std::int64_t{2})
                      .set(5, std::int64_t{0})
                      .set(6, std::int64_t{900})
                      .set(7, std::string("家人群"))
                      .set(8, std::string("avatar"))
                      .set(9, std::string("[图片]"))
                      .set(10, std::int64_t{111})
                      .set(11, std::int64_t{12})
                      .set(12, std::int64_t{10})
                      .set(13, std::int64_t{2})
                      .set(14, true)
                      .set(15, std::int64_t{222})
                      .set(16, true)
                      .set(17, false)
                      .set(18, std::int64_t{5});
    apply({createBlock(23, 7, fields)});
    DBConversation expected{.conversationId = 77, .convType = 2, .peerUserId = 0, .groupId = 900,
                            .lastMessagePreview = "[图片]", .lastMessageAtMs = 111, .unreadCount = 2,
                            .title = "家人群", .isPinned = true, .pinnedAtMs = 222, .isMuted = true,
                            .isHidden = false, .lastMessageSeq = 12, .clearedUntilSeq = 5};
    EXPECT_EQ(db->conversations(), std::vector<DBConversation>{expected});
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(Projection, OtherTypesKeepOnlyTheirObjectRow) {
    // Type 21 has a descriptor but no projection, and type 99 has no descriptor at all. Both are
    // stored, even with an empty mask and payload, and neither posts a change.
    apply({createBlock(21, 3, Fields{}.set(1, std::int64_t{3})), createBlock(99, 4, Fields{})});
    EXPECT_TRUE(db->objectRecord(21, 3));
    EXPECT_TRUE(db->objectRecord(99, 4));
    // Counts cannot be negative, so a sum of zero proves that both tables are empty.
    EXPECT_EQ(count("messages") + count("conversations"), 0);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(Projection, EveryProjectedBlockPostsOnceAfterCommit) {
    // The conversation row exists while the store has no object 5 of type 23, so the update below
    // has nothing to merge with and still has to overwrite this row.
    db->upsertConversation(DBConversation{.conversationId = 5, .convType = 1, .peerUserId = 0, .groupId = 0,
                                          .lastMessagePreview = "", .lastMessageAtMs = 0, .unreadCount = 0,
                                          .title = "", .isPinned = false, .pinnedAtMs = 0, .isMuted = false,
                                          .isHidden = false, .lastMessageSeq = 0, .clearedUntilSeq = 0});
    // Starting at -1 tells "no post arrived" apart from "a post arrived and saw no rows".
    int seenDuringPost = -1;
    NotificationObservation probe(NotificationCenter::defaultCenter(), localReadModelDidChangeNotification,
                                  [&](const Notification&) { seenDuringPost = static_cast<int>(db->messages(5).size()); });
    apply({createBlock(20, 1, textMessageFields(5, 1, "one")), createBlock(20, 2, textMessageFields(5, 2, "two")),
           updateBlock(23, 5, Fields{}.set(2, std::int64_t{5}).set(9, std::string("two")))});
    // Posts are counted per projected block and not per batch: two messages and one conversation
    // make three.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(seenDuringPost, 2) << "observers must see the committed batch";
    EXPECT_EQ(db->conversations().at(0).lastMessagePreview, "two");
}

TEST_F(Projection, UpdatesProjectTheWholeMergedObject) {
    // An update with an empty payload for an unknown object writes an empty row and a row of defaults.
    apply({updateBlock(20, 8, Fields{})});
    auto record = db->objectRecord(20, 8);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->payload.empty());
    DBMessage defaults;
    defaults.messageId = 8;
    // Field 2 is absent, so the row lands in conversation 0, and with field 1 absent too the
    // message id falls back to the object id 8.
    EXPECT_EQ(db->messages(0), std::vector<DBMessage>{defaults});
    EXPECT_EQ(changes.count(), 1);

    // The row said pinned; the object never carried field 14, so the projection writes false.
    db->upsertConversation(DBConversation{.conversationId = 30, .convType = 1, .peerUserId = 2, .groupId = 0,
                                          .lastMessagePreview = "", .lastMessageAtMs = 0, .unreadCount = 0,
                                          .title = "t", .isPinned = true, .pinnedAtMs = 0, .isMuted = false,
                                          .isHidden = false, .lastMessageSeq = 0, .clearedUntilSeq = 0});
    apply({createBlock(23, 30, Fields{}.set(4, std::int64_t{1}).set(5, std::int64_t{2}).set(7, std::string("t")))});
    // The update carries field 9 alone. Peer 2 and title "t" survive because the projection reads
    // the merged object; projecting just the update would reset them to 0 and an empty string.
    apply({updateBlock(23, 30, Fields{}.set(9, std::string("new preview")))});
    auto c = db->conversations().at(0);
    EXPECT_EQ(c.conversationId, 30);
    EXPECT_EQ(c.peerUserId, 2);
    EXPECT_EQ(c.title, "t");
    EXPECT_EQ(c.lastMessagePreview, "new preview");
    EXPECT_FALSE(c.isPinned);

    // Editing a message's text re-indexes it for search.
    apply({createBlock(20, 9, textMessageFields(1, 1, "original wording"))});
    apply({updateBlock(20, 9, Fields{}.set(6, bytesOf("edited wording")).set(14, std::int64_t{99}))});
    // The old wording must leave the search index as the new one enters it, or a search would
    // still find text the message no longer has.
    EXPECT_TRUE(db->searchMessages("original", 0).empty());
    ASSERT_EQ(db->searchMessages("edited", 0).size(), 1u);
    EXPECT_EQ(db->messages(1).at(0).editedAtMs, 99);
}

TEST_F(Projection, FieldValuesFollowTheSchemaTypes) {
    // recalled byte 02 reads true; an out-of-range int32 keeps its low 32 bits.
    Fields f = textMessageFields(1, 1, "x").set(5, std::int64_t{(1LL << 32) + 1});
    apply({createBlock(20, 1, f)});
    EXPECT_EQ(db->messages(1).at(0).msgType, 1);

    Fields recalled = Fields{}.set(2, std::int64_t{1}).set(10, true);
    Bytes bytes = recalled.payload();
    // Fields are encoded in ascending id order, so the bool of field 10 is the last byte. The mask
    // stays valid because the same fields are present.
    bytes.back() = 0x02;
    apply({CreateBlock{2, 20, recalled.mask(), bytes}});
    auto rows = db->messages(1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].messageId, 2);  // seq 0 sorts first
    EXPECT_TRUE(rows[0].recalled);

    // A schema that declares unread_count as int64 projects 0: the type must match.
    auto registry64 = runtimeLikeRegistry();
    auto summary = summaryDescriptor();
    for (auto& fd : summary.fields)
        if (fd.fieldID == 13) fd.fieldType = FieldType::int64;
    registry64->register_(summary);
    SQLiteObjectStore store64(db, registry64, "h");
    store64.apply(ObjectUpdateBatch{{createBlock(23, 40, Fields{}.set(13, std::int64_t{6}))}});
    // The object carries 6, yet the row shows the default 0: the projection takes a value when its
    // declared type is the expected one and does not convert between integer types.
    EXPECT_EQ(db->conversations().at(0).unreadCount, 0);
}

TEST_F(Projection, DeletesRemoveObjectAndReadModelRows) {
    // Object 7 and conversation 77 differ on purpose. Deleting by object id alone would miss the
    // row, so field 2 has to be read before the object row goes.
    apply({createBlock(23, 7, Fields{}.set(2, std::int64_t{77}).set(7, std::string("seventy-seven"))),
           createBlock(20, 1, textMessageFields(77, 1, "a message in 77"))});
    ASSERT_EQ(db->conversations().size(), 1u);
    int before = changes.count();

    apply({deleteBlock(23, 7)});
    EXPECT_FALSE(db->objectRecord(23, 7));
    EXPECT_TRUE(db->conversations(true).empty()) << "conversation 77 named by the stored field 2";
    EXPECT_EQ(db->messages(77).size(), 1u) << "messages stay with the conversation row gone";
    EXPECT_EQ(changes.count(), before + 1);

    // Without an object row, the object id names the rows.
    db->upsertConversation(DBConversation{.conversationId = 8, .convType = 1, .peerUserId = 0, .groupId = 0,
                                          .lastMessagePreview = "", .lastMessageAtMs = 0, .unreadCount = 0,
                                          .title = "", .isPinned = false, .pinnedAtMs = 0, .isMuted = false,
                                          .isHidden = false, .lastMessageSeq = 0, .clearedUntilSeq = 0});
    // Conversation 8 has no object row, so it is found by object id. Message 12345 does not exist
    // but still posts, while type 21 has no projection and does not. Three posts here plus one
    // above give before + 4.
    apply({deleteBlock(23, 8), deleteBlock(20, 1), deleteBlock(20, 12345), deleteBlock(21, 1)});
    EXPECT_TRUE(db->conversations(true).empty());
    EXPECT_TRUE(db->messages(77).empty());
    EXPECT_TRUE(db->searchMessages("message in", 0).empty());
    EXPECT_EQ(changes.count(), before + 4);
}

TEST_F(Projection, SchemaHashIsSetByCreatesAndKeptByUpdates) {
    // A second store on the same database with another hash shows which store's hash ends up in a
    // row.
    SQLiteObjectStore other(db, registry, "other-hash");
    other.apply(ObjectUpdateBatch{{createBlock(20, 1, textMessageFields(1, 1, "a"))}});
    // This goes through the fixture's store, whose hash differs, and the row must keep the hash
    // its create wrote.
    apply({updateBlock(20, 1, Fields{}.set(4, std::int64_t{2}))});
    EXPECT_EQ(db->objectRecord(20, 1)->schemaHash, "other-hash");
    apply({createBlock(20, 1, textMessageFields(1, 1, "a"))});
    EXPECT_EQ(db->objectRecord(20, 1)->schemaHash, "zunora-runtime");
    // Object 2 does not exist yet, so there is no earlier hash to keep and the updating store's
    // own hash is written.
    apply({updateBlock(20, 2, Fields{}.set(4, std::int64_t{2}))});
    EXPECT_EQ(db->objectRecord(20, 2)->schemaHash, "zunora-runtime");
}

TEST_F(Projection, UnknownTypeUpdateReplacesPayloadAndMask) {
    apply({createBlock(99, 1, Fields{}.set(1, std::int64_t{5}).set(2, std::int64_t{6}))});
    Fields update = Fields{}.set(3, std::int64_t{7});
    // Without a descriptor for type 99 the stored payload cannot be split into fields, so merging
    // is impossible. Fields 1 and 2 disappear and field 3 alone remains.
    apply({updateBlock(99, 1, update)});
    // get takes the object id first and the type second, the reverse of objectRecord.
    auto stored = store.get(1, 99);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->fields, update.payload());
    EXPECT_EQ(stored->presentMask, update.mask());
    EXPECT_FALSE(stored->deleted);
    EXPECT_FALSE(store.get(2, 99));
    // A lookup with a type id too large for the database answers "not found", whereas a create
    // with the same type id throws.
    EXPECT_FALSE(store.get(1, std::numeric_limits<std::uint64_t>::max()));
}

// A batch that fails part-way leaves nothing of itself behind, posts nothing, and the blocks
// after the failure are not applied.
TEST_F(Projection, FailingBatchLeavesNothingBehind) {
    apply({createBlock(20, 1, textMessageFields(1, 1, "before the batch"))});
    int before = changes.count();

    Fields broken = textMessageFields(1, 3, "broken");
    Bytes truncated = broken.payload();
    // Field 8 is encoded last and its value needs more than three varint bytes, so the cut ends
    // inside that number while the mask still claims the field.
    truncated.resize(truncated.size() - 3);
    struct Case {
        const char* name;
        ObjectUpdateBlock failing;
    };
    // The three cases fail at different points: decoding a new object, merging into the existing
    // object 1, and storing a type id above the signed 64-bit range of an SQLite integer.
    const Case cases[] = {
        {"create whose payload does not decode", CreateBlock{3, 20, broken.mask(), truncated}},
        {"update whose merge fails", UpdateBlock{1, 20, broken.mask(), truncated, {}}},
        {"type id beyond the database's range", CreateBlock{3, std::numeric_limits<std::uint64_t>::max(), {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Valid blocks stand on both sides of the failing one. Message 2, the edit of message 1
        // and the delete have to be rolled back, and message 4 must not be reached.
        EXPECT_ANY_THROW(apply({createBlock(20, 2, textMessageFields(1, 2, "first of batch")),
                                updateBlock(20, 1, Fields{}.set(6, bytesOf("changed"))), deleteBlock(23, 99),
                                c.failing, createBlock(20, 4, textMessageFields(1, 4, "after the failure"))}));
        // Each case must end in the state it started from, since the next one reuses the same
        // database and the same expected counts.
        auto rows = db->messages(1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].decodedText, "before the batch");
        EXPECT_EQ(count("object_records"), 1);
        EXPECT_TRUE(db->searchMessages("first of batch", 0).empty());
        EXPECT_EQ(changes.count(), before);
    }
    // Callers can tell the causes apart by type: a type id out of range raises ObjectStoreError,
    // undecodable bytes raise BinlogError.
    EXPECT_THROW(apply({CreateBlock{3, std::numeric_limits<std::uint64_t>::max(), {}, {}}}), ObjectStoreError);
    EXPECT_THROW(apply({CreateBlock{3, 20, broken.mask(), truncated}}), BinlogError);
}

// The pipeline applies a batch and advances its stream position in one transaction.
TEST_F(Projection, BatchJoinsTheCallersTransaction) {
    // The throw comes after both writes have succeeded, so their absence afterwards shows that
    // apply joined this transaction and did not commit by itself.
    EXPECT_THROW(db->transaction([&] {
        apply({createBlock(20, 1, textMessageFields(1, 1, "joined"))});
        db->upsertSyncState(1, 1, 5, 1, 0, "");
        throw std::runtime_error("position write failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(db->messages(1).empty());
    EXPECT_FALSE(db->syncState(1, 1));
    EXPECT_EQ(changes.count(), 0);

    db->transaction([&] {
        apply({createBlock(20, 1, textMessageFields(1, 1, "joined"))});
        db->upsertSyncState(1, 1, 5, 1, 0, "");
        // The inner apply has returned, but its post is held back until the outer transaction
        // commits; an observer told now could read rows that may still be rolled back.
        EXPECT_EQ(changes.count(), 0);
    });
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(db->messages(1).size(), 1u);
}

} // namespace
} // namespace zuno
