/*
 * Covers the outermost layer, ObjectUpdateEnvelope, which puts a domain, a stream and a position
 * in front of a length-prefixed batch of blocks. Known envelopes are compared with written-out
 * bytes both ways, and then broken ones must fail with the expected error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Binlog/ObjectUpdateEnvelope.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"

namespace zuno {
namespace {

using binlog_test::expectBinlogError;
using binlog_test::Malformed;
using binlog_test::expectEachRefused;
using binlog_test::hex;

ObjectUpdateBatch exampleBatch() {
    return ObjectUpdateBatch{{CreateBlock{1, 10, BitMask(hex("01")), hex("aa")}, DeleteBlock{7, 20}}};
}

TEST(ObjectUpdateEnvelope, WorkedExamplesRoundTrip) {
    struct Case {
        const char* name;
        ObjectUpdateEnvelope envelope;
        const char* bytes;
    };
    // Domain and position are unsigned varints, but the stream is zigzag: 42 becomes 84, or 54 in
    // hex, and -1 becomes 01. In the first row 0d is the batch length, 13: one count byte, 1 + 7
    // for the create and 1 + 3 for the delete.
    const std::vector<Case> cases = {
        {"two blocks", {1, 42, 7, exampleBatch()}, "01 54 07 0d 02 07 01020a010101aa 03 030e14"},
        {"empty batch", {1, 42, 7, {}}, "01 54 07 01 00"},
        {"largest domain", {4294967295u, 0, 0, {}}, "ffffffff0f 00 00 01 00"},
        {"negative stream", {2, -1, 1, {}}, "02 01 01 01 00"},
        {"largest position", {3, 5, UINT64_MAX, {}}, "03 0a ffffffffffffffffff01 01 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.envelope.encode(), hex(c.bytes));
        EXPECT_EQ(ObjectUpdateEnvelope::decode(hex(c.bytes)), c.envelope);
    }
}

TEST(ObjectUpdateEnvelope, MalformedEnvelopesFail) {
    // 8080808010 is 2^32, one more than the largest domain. An empty batch still needs its count
    // byte, so a batch length of 0 is refused. With both a bad block and a trailing ff, the
    // block's error wins, so the batch is decoded before the end check.
    const std::vector<Malformed> cases = {
        {"empty", "", BinlogError::unexpectedEOF()},
        {"domain above 32 bits", "8080808010 54 07 01 00", BinlogError::unexpectedEOF()},
        {"empty batch field", "01 54 07 00", BinlogError::unexpectedEOF()},
        {"trailing byte", "01 54 07 01 00 00", BinlogError::unexpectedEOF()},
        {"block kind 5", "01 54 07 05 01 03 050e14", BinlogError::invalidBlockKind(5)},
        {"bad block before trailing bytes", "01 54 07 05 01 03 050e14 ff", BinlogError::invalidBlockKind(5)},
        {"batch with trailing byte inside", "01 54 07 02 0000", BinlogError::unexpectedEOF()},
        {"over-long stream varint", "01 ffffffffffffffffffff01 07 01 00", BinlogError::unexpectedEOF()},
        {"batch length 2^63", "01 54 07 80808080808080808001", BinlogError::unexpectedEOF()},
    };
    expectEachRefused(cases, [](const Bytes& bytes) { ObjectUpdateEnvelope::decode(bytes); });
}

TEST(ObjectUpdateEnvelope, EveryTruncationFails) {
    const ObjectUpdateEnvelope envelope{
        9, -300, 123456,
        ObjectUpdateBatch{{CreateBlock{1, 20, BitMask(hex("0e")), hex("02 03616263 01")},
                           UpdateBlock{1, 20, BitMask(hex("04")), hex("02 6869"),
                                       {FieldLogOp{2, FieldLogOpKind::appendItem, 5, hex("01"), hex("02"), -1}}},
                           DeleteBlock{-9, 21}}}};
    const Bytes full = envelope.encode();
    // The full bytes must decode first, or the failures in the loop would prove nothing about the
    // cuts.
    ASSERT_EQ(ObjectUpdateEnvelope::decode(full), envelope);
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        // Each cut is an end-of-input error and never a bad block kind, because it either splits
        // the leading fields or leaves fewer bytes than the batch length promises.
        expectBinlogError([&] { ObjectUpdateEnvelope::decode(cut); }, BinlogError::unexpectedEOF());
    }
}

} // namespace
} // namespace zuno
