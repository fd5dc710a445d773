/*
 * Fixes the byte layout of presence masks, field log operations, update blocks and batches. These
 * nest: a block holds a mask and, for updates, an operation list, and a batch holds a count
 * followed by length-prefixed blocks. Each layer is checked against written-out bytes in both
 * directions, then with malformed input. A decoder must use up its whole input, so leftover bytes
 * fail just as missing ones do.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Binlog/BitMask.hpp"
#include "core/Binlog/FieldLogOp.hpp"
#include "core/Binlog/ObjectUpdateBatch.hpp"
#include "core/Binlog/ObjectUpdateBlock.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"

namespace zuno {
namespace {

using binlog_test::expectBinlogError;
using binlog_test::expectEachRefused;
using binlog_test::Malformed;
using binlog_test::hex;

TEST(BitMask, LayoutAndGrowth) {
    // A mask built from a field id has room for that id but no bit set: its size is id / 8 + 1
    // bytes, so 7 fits in one byte and 8 needs two.
    EXPECT_EQ(BitMask(std::uint16_t{0}).toBytes(), hex("00"));
    EXPECT_EQ(BitMask(std::uint16_t{7}).toBytes(), hex("00"));
    EXPECT_EQ(BitMask(std::uint16_t{8}).toBytes(), hex("0000"));

    BitMask m;
    for (std::uint16_t f : {0, 3, 9}) m.set(f);
    // Field f is bit f % 8 of byte f / 8. Fields 0 and 3 give 1 + 8 = 09, and field 9 is bit 1 of
    // the second byte, 02.
    EXPECT_EQ(m.toBytes(), hex("0902"));
    EXPECT_TRUE(m.has(3));
    EXPECT_FALSE(m.has(4));
    // Asking for a field past the end answers false instead of reading outside the mask.
    EXPECT_FALSE(m.has(800));

    BitMask empty(Bytes{});
    EXPECT_FALSE(empty.has(0));
    empty.set(9);
    EXPECT_EQ(empty.toBytes(), hex("0002"));

    // Growing past what is held inline keeps every bit already set, in copies too.
    BitMask wide;
    for (std::uint16_t f : {3, 127, 128, 300}) wide.set(f);
    const BitMask copy = wide;
    for (const BitMask* mask : {static_cast<const BitMask*>(&wide), &copy}) {
        for (std::uint16_t f : {3, 127, 128, 300}) EXPECT_TRUE(mask->has(f)) << f;
        EXPECT_FALSE(mask->has(4));
        // Field 300 lies in byte 37, counting from 0, so 38 bytes are needed.
        EXPECT_EQ(mask->size(), 38u);
        EXPECT_EQ(*mask, BitMask(mask->toBytes()));
    }
}

TEST(BitMask, SetClearAndEquality) {
    BitMask m(hex("01"));
    m.set(0);
    EXPECT_EQ(m.toBytes(), hex("01"));  // already set: unchanged
    m.clear(20);
    EXPECT_EQ(m.toBytes(), hex("01"));  // beyond the end: no growth
    m.clear(0);
    EXPECT_EQ(m.toBytes(), hex("00"));

    // Equality compares bytes, not the set of fields, so a trailing zero byte makes two masks
    // differ. For the same reason a mask that grew for field 17 stays unequal after the bit is
    // cleared: clear never shrinks it.
    EXPECT_NE(BitMask(hex("01")), BitMask(hex("0100")));

    const BitMask before(hex("01"));
    BitMask grown = before;
    grown.set(17);
    grown.clear(17);
    EXPECT_EQ(grown.toBytes(), hex("010000"));
    EXPECT_NE(grown, before);
}

// Field 65535 is the largest 16-bit id: byte 8191, bit 7, hence 8192 bytes ending in 80. The loop
// makes sure that growing left zeros in all the bytes before it.
TEST(BitMask, HighestFieldId) {
    BitMask m(hex("ff"));
    EXPECT_FALSE(m.has(65535));
    BitMask big;
    big.set(65535);
    const Bytes bytes = big.toBytes();
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(bytes.back(), 0x80);
    EXPECT_TRUE(big.has(65535));
    EXPECT_FALSE(big.has(65534));
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(FieldLogOp, WorkedExamplesRoundTrip) {
    EXPECT_EQ(FieldLogOp::encode({}), hex("00"));
    EXPECT_TRUE(FieldLogOp::decode(hex("00")).empty());

    // After the count come the field id in two bytes, low byte first, the kind, a zigzag varint,
    // two length-prefixed byte strings and a four-byte index. Here 0500 is field 5, 03 is
    // increment and 01 is -1.
    const Bytes one = hex("01 0500 03 01 00 00 00000000");
    const auto ops = FieldLogOp::decode(one);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0], (FieldLogOp{5, FieldLogOpKind::increment, -1, {}, {}, 0}));
    EXPECT_EQ(FieldLogOp::encode(ops), one);

    const FieldLogOp wide{300, FieldLogOpKind::setMapEntry, 200, hex("aabb"), hex("cc"), -1};
    // 2c01 is 0x012c, or 300, and 9003 is the varint 400, the zigzag form of 200. The index -1 is
    // ffffffff.
    const Bytes wideBytes = hex("01 2c01 06 9003 02aabb 01cc ffffffff");
    EXPECT_EQ(FieldLogOp::encode({wide}), wideBytes);
    EXPECT_EQ(FieldLogOp::decode(wideBytes), std::vector<FieldLogOp>{wide});
}

// An unknown kind does not fail the list, but its number is lost: raw 7 is read as set and written
// back as 1, with all the other bytes unchanged.
TEST(FieldLogOp, UnknownKindReadsAsSetAndReencodesAsSet) {
    for (std::uint8_t raw : {0, 7, 9, 255}) {
        SCOPED_TRACE(int(raw));
        Bytes in = hex("01 0500 03 01 00 00 00000000");
        // Byte 0 is the count and bytes 1 and 2 the field id, which puts the kind at index 3.
        in[3] = raw;
        const auto ops = FieldLogOp::decode(in);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].op, FieldLogOpKind::set);
        EXPECT_EQ(ops[0].int64, -1);
        Bytes expected = in;
        expected[3] = 1;
        EXPECT_EQ(FieldLogOp::encode(ops), expected);
    }
    EXPECT_FALSE(fieldLogOpKindFromRaw(0).has_value());
    EXPECT_EQ(fieldLogOpKindFromRaw(4), FieldLogOpKind::appendItem);
}

TEST(FieldLogOp, MalformedListsFail) {
    // The two large counts differ: nine ff bytes and 01 make 2^64-1, which is over the limit,
    // while eight ff bytes and 7f make exactly 2^63-1, which passes that limit and fails because
    // no operation follows.
    const std::vector<std::string> cases = {
        "",                                     // no count
        "01 0500 03 01 00 00 00000000 00",      // trailing byte
        "01 0500 03 01 00 00 000000",           // cut inside indexPos
        "02 0500 03 01 00 00 00000000",         // count 2, one operation
        "ffffffffffffffffff01",                 // count above 2^63-1
        "ffffffffffffffff7f",                   // huge count, no operations: fails without reserving
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        expectBinlogError([&] { FieldLogOp::decode(hex(c)); }, BinlogError::unexpectedEOF());
    }
}

TEST(ObjectUpdateBlock, WorkedExamplesEncodeAndDecode) {
    const CreateBlock create{1, 10, BitMask(hex("01")), hex("aa")};
    const DeleteBlock del{7, 20};
    const UpdateBlock update{-1, 20, BitMask(), {}, {}};

    struct Case {
        const char* name;
        ObjectUpdateBlock block;
        const char* bytes;
        BlockKind kind;
    };
    // In the create row, 01 is the kind, 02 the zigzag id 1, 0a the unsigned type 10, then come a
    // one-byte mask 01 and a one-byte field payload aa, each after its length. The update ends in
    // 01 00: an operation field one byte long that holds the count 0.
    const std::vector<Case> cases = {
        {"create", create, "01 02 0a 01 01 01 aa", BlockKind::create},
        {"delete", del, "03 0e 14", BlockKind::delete_},
        {"update", update, "02 01 14 00 00 01 00", BlockKind::update},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block.kind(), c.kind);
        EXPECT_EQ(c.block.encode(), hex(c.bytes));
        EXPECT_EQ(ObjectUpdateBlock::decode(hex(c.bytes)), c.block);
    }
    EXPECT_EQ(create.encode(), hex("01 02 0a 01 01 01 aa"));
    EXPECT_EQ(CreateBlock::decode(hex("01 02 0a 01 01 01 aa")), create);
    EXPECT_EQ(DeleteBlock::decode(hex("03 0e 14")), del);
    EXPECT_EQ(UpdateBlock::decode(hex("02 01 14 00 00 01 00")), update);
}

TEST(ObjectUpdateBlock, UpdateWithOperationsRoundTrips) {
    const UpdateBlock update{5, 300, BitMask(hex("0600")), hex("02 6869 01"),
                             {FieldLogOp{2, FieldLogOpKind::appendItem, 0, hex("01"), {}, 3},
                              FieldLogOp{9, FieldLogOpKind::clear, 0, {}, {}, 0}}};
    const ObjectUpdateBlock block(update);
    EXPECT_EQ(ObjectUpdateBlock::decode(block.encode()), block);
    EXPECT_EQ(UpdateBlock::decode(update.encode()), update);
}

// Dropping the zero byte would change the encoded block and make it unequal to the one received.
TEST(ObjectUpdateBlock, MaskKeepsTrailingZeroBytes) {
    const auto block = CreateBlock::decode(hex("01 02 0a 02 0100 00"));
    EXPECT_EQ(block.presentMask.toBytes(), hex("0100"));
    EXPECT_EQ(block.encode(), hex("01 02 0a 02 0100 00"));
}

TEST(ObjectUpdateBlock, MalformedBlocksFail) {
    struct Case {
        const char* name;
        std::function<void()> decode;
        BinlogError error;
    };
    // The kind byte is judged first, so "00 ffff" reports kind 0 whatever follows it. A typed
    // decoder given another valid kind reports the kind it found. An update without operations
    // still needs their count, so an operation field of length 0 is refused.
    const std::vector<Case> cases = {
        {"empty", [] { ObjectUpdateBlock::decode(hex("")); }, BinlogError::unexpectedEOF()},
        {"delete with trailing byte", [] { ObjectUpdateBlock::decode(hex("03 0e 14 00")); }, BinlogError::unexpectedEOF()},
        {"typed delete with trailing byte", [] { DeleteBlock::decode(hex("03 0e 14 00")); }, BinlogError::unexpectedEOF()},
        {"create decoder given delete", [] { CreateBlock::decode(hex("03 0e 14")); }, BinlogError::invalidBlockKind(3)},
        {"update decoder given create", [] { UpdateBlock::decode(hex("01 02 0a 01 01 01 aa")); }, BinlogError::invalidBlockKind(1)},
        {"delete decoder given update", [] { DeleteBlock::decode(hex("02 01 14 00 00 01 00")); }, BinlogError::invalidBlockKind(2)},
        {"kind 4", [] { ObjectUpdateBlock::decode(hex("04")); }, BinlogError::invalidBlockKind(4)},
        {"kind 0 before anything", [] { ObjectUpdateBlock::decode(hex("00 ffff")); }, BinlogError::invalidBlockKind(0)},
        {"empty log-op field", [] { ObjectUpdateBlock::decode(hex("02 01 14 00 00 00")); }, BinlogError::unexpectedEOF()},
        {"log-op field with trailing byte", [] { ObjectUpdateBlock::decode(hex("02 01 14 00 00 02 00 00")); }, BinlogError::unexpectedEOF()},
        {"create cut in fields", [] { ObjectUpdateBlock::decode(hex("01 02 0a 01 01 02 aa")); }, BinlogError::unexpectedEOF()},
        {"create without fields", [] { ObjectUpdateBlock::decode(hex("01 02 0a 01 01")); }, BinlogError::unexpectedEOF()},
        {"mask length 2^63", [] { ObjectUpdateBlock::decode(hex("01 02 0a 80808080808080808001")); }, BinlogError::unexpectedEOF()},
        {"over-long type id", [] { ObjectUpdateBlock::decode(hex("03 0e ffffffffffffffffff02")); }, BinlogError::unexpectedEOF()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBinlogError(c.decode, c.error);
    }
}

TEST(ObjectUpdateBatch, WorkedExampleRoundTrips) {
    // 02 is the block count, and 07 and 03 are the byte lengths of the create and delete blocks.
    const Bytes bytes = hex("02 07 01020a010101aa 03 030e14");
    const auto batch = ObjectUpdateBatch::decode(bytes);
    ASSERT_EQ(batch.blocks.size(), 2u);
    EXPECT_EQ(batch.blocks[0], ObjectUpdateBlock(CreateBlock{1, 10, BitMask(hex("01")), hex("aa")}));
    EXPECT_EQ(batch.blocks[1], ObjectUpdateBlock(DeleteBlock{7, 20}));
    EXPECT_EQ(batch.encode(), bytes);

    EXPECT_TRUE(ObjectUpdateBatch::decode(hex("00")).blocks.empty());
    EXPECT_EQ(ObjectUpdateBatch{}.encode(), hex("00"));
}

TEST(ObjectUpdateBatch, MalformedBatchesFailWhole) {
    // An error inside a block comes out unchanged, as with kind 7. A block must also fill its
    // field exactly: a length of 04 around a three-byte delete fails, even though the batch as a
    // whole has no bytes left over.
    const std::vector<Malformed> cases = {
        {"empty", "", BinlogError::unexpectedEOF()},
        {"count 3 for two blocks", "03 07 01020a010101aa 03 030e14", BinlogError::unexpectedEOF()},
        {"trailing byte", "02 07 01020a010101aa 03 030e14 00", BinlogError::unexpectedEOF()},
        {"second block kind 7", "02 07 01020a010101aa 03 070e14", BinlogError::invalidBlockKind(7)},
        {"block trailing inside its field", "01 04 030e1400", BinlogError::unexpectedEOF()},
        {"count above 2^63-1", "ffffffffffffffffff01", BinlogError::unexpectedEOF()},
        {"huge count, one block", "ffffffffffffffff7f 03 030e14", BinlogError::unexpectedEOF()},
        {"empty block field", "01 00", BinlogError::unexpectedEOF()},
    };
    expectEachRefused(cases, [](const Bytes& bytes) { ObjectUpdateBatch::decode(bytes); });
}

} // namespace
} // namespace zuno
