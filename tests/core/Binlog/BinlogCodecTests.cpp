/*
 * Pins the byte format of the binlog primitives from both sides, the writers in BinlogCodec and
 * the reader in BinlogReader, along with the hex text form and the error values. Most expectations
 * are literal bytes, so writer and reader can't drift together unnoticed. The reader keeps an
 * offset that moves with each read, so fields must be read in the order they were written. Tests
 * for bad input check the error and also how far the reader got.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogHex.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {
namespace {

using binlog_test::expectBinlogError;
using binlog_test::hex;

struct UVarintCase {
    std::uint64_t value;
    const char* bytes;
};

// Each byte carries seven bits, lowest group first, and its top bit says that more follow. 300 has
// low bits 0x2c, written as ac, and then 2, written as 02. The largest value needs nine full bytes
// for 63 bits and a tenth, 01, for the last bit.
TEST(BinlogCodec, UVarintWorkedExamplesRoundTrip) {
    const std::vector<UVarintCase> cases = {
        {0, "00"},
        {127, "7f"},
        {128, "8001"},
        {300, "ac02"},
        {std::numeric_limits<std::uint64_t>::max(), "ffffffffffffffffff01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(BinlogCodec::encodeUVarint(c.value), hex(c.bytes));
        const Bytes in = hex(c.bytes);
        BinlogReader r(in);
        EXPECT_EQ(r.readUVarint(), c.value);
        EXPECT_TRUE(r.isAtEnd());
    }
}

struct VarintCase {
    std::int64_t value;
    const char* bytes;
};

// Signed values are folded into unsigned ones so that small negatives stay short: n becomes 2n
// when it is zero or more, otherwise -2n - 1. So 200 becomes 400, written 9003, and -2 becomes 3.
// The smallest 64-bit value maps to the largest unsigned one, which is why its bytes equal those
// of the unsigned maximum above.
TEST(BinlogCodec, VarintWorkedExamplesRoundTrip) {
    const std::vector<VarintCase> cases = {
        {0, "00"},
        {-1, "01"},
        {1, "02"},
        {-2, "03"},
        {2, "04"},
        {200, "9003"},
        {std::numeric_limits<std::int32_t>::min(), "ffffffff0f"},
        {std::numeric_limits<std::int64_t>::min(), "ffffffffffffffffff01"},
        {std::numeric_limits<std::int64_t>::max(), "feffffffffffffffff01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(BinlogCodec::encodeVarint(c.value), hex(c.bytes));
        EXPECT_EQ(BinlogCodec::encodeInt64(c.value), hex(c.bytes));
        // The 32-bit writer must give the same bytes as the 64-bit one. Values outside its range
        // are skipped, because the cast would change them.
        if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
            EXPECT_EQ(BinlogCodec::encodeInt32(static_cast<std::int32_t>(c.value)), hex(c.bytes));
        }
        const Bytes in = hex(c.bytes);
        BinlogReader r(in);
        EXPECT_EQ(r.readVarint(), c.value);
        EXPECT_TRUE(r.isAtEnd());
    }
}

TEST(BinlogCodec, BytesStringAndBoolWriters) {
    EXPECT_EQ(BinlogCodec::encodeString("abc"), hex("03616263"));
    EXPECT_EQ(BinlogCodec::encodeBytes(Bytes{}), hex("00"));
    EXPECT_EQ(BinlogCodec::encodeBool(true), hex("01"));
    EXPECT_EQ(BinlogCodec::encodeBool(false), hex("00"));

    // The length prefix is a plain unsigned varint: 200 gives c801, where the signed form would
    // give 9003. A length above 127 is used so that the prefix takes two bytes.
    Bytes big(200, 0x5A);
    Bytes expected = hex("c801");
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(BinlogCodec::encodeBytes(big), expected);

    // The append forms build the same payload as concatenating the encode forms.
    Bytes appended;
    BinlogCodec::appendInt64(appended, -1);
    BinlogCodec::appendInt32(appended, 200);
    BinlogCodec::appendString(appended, "abc");
    BinlogCodec::appendBytes(appended, Bytes{});
    BinlogCodec::appendBool(appended, true);
    BinlogCodec::appendUVarint(appended, 300);
    EXPECT_EQ(appended, hex("01 9003 03616263 00 01 ac02"));
}

TEST(BinlogReader, ReadsPayloadFieldsInOrder) {
    // Starts with the same fields the append test builds, but here the bool is read back as a
    // plain byte. In the fixed-width fields the low byte comes first, so 3412 is 0x1234 and
    // feffffff is 0xfffffffe, or -2.
    const Bytes in = hex("01 9003 03616263 00 01 07 3412 feffffff");
    BinlogReader r(in);
    EXPECT_EQ(r.readVarint(), -1);
    EXPECT_EQ(r.readVarint(), 200);
    EXPECT_EQ(r.readString(), "abc");
    EXPECT_EQ(r.readBytes(), Bytes{});
    EXPECT_EQ(r.readByte(), 1);
    EXPECT_EQ(r.readByte(), 7);
    EXPECT_EQ(r.readLittleEndianUInt16(), 0x1234);
    EXPECT_EQ(r.readLittleEndianInt32(), -2);
    EXPECT_TRUE(r.isAtEnd());
}

TEST(BinlogReader, LittleEndianInt32AllOnesIsMinusOne) {
    const Bytes in = hex("ffffffff");
    BinlogReader r(in);
    EXPECT_EQ(r.readLittleEndianInt32(), -1);
}

TEST(BinlogReader, NonMinimalUVarintIsAccepted) {
    // 8000 spells zero in two bytes: a continuation byte with no bits set, then an empty one. Both
    // must be consumed, or the following 5 would be read from the wrong place.
    const Bytes in = hex("8000 05");
    BinlogReader r(in);
    EXPECT_EQ(r.readUVarint(), 0u);
    EXPECT_EQ(r.offset(), 2u);
    EXPECT_EQ(r.readUVarint(), 5u);
}

TEST(BinlogReader, LenientUtf8NeverFails) {
    // After the length 2, c3 opens a two-byte character but 28 can't continue it. The c3 alone
    // turns into the replacement character, and 28 survives as "(".
    const Bytes in = hex("02c328");
    BinlogReader r(in);
    EXPECT_EQ(r.readString(), "\xEF\xBF\xBD(");
    EXPECT_TRUE(r.isAtEnd());
}

TEST(BinlogReader, ReturnedBytesAreIndependentOfTheInput) {
    Bytes in = hex("02aabb");
    BinlogReader r(in);
    Bytes out = r.readBytes();
    // Index 0 is the length, so this overwrites the first content byte after the read. The result
    // keeps aa only if it owns a copy.
    in[1] = 0;
    EXPECT_EQ(out, hex("aabb"));
}

TEST(BinlogReader, CopiesKeepIndependentOffsets) {
    const Bytes in = hex("0102");
    BinlogReader a(in);
    EXPECT_EQ(a.readByte(), 1);
    // The copy starts at offset 1, where the first reader stands, and its own read leaves that
    // reader there.
    BinlogReader b = a;
    EXPECT_EQ(b.readByte(), 2);
    EXPECT_EQ(a.offset(), 1u);
    EXPECT_EQ(a.readByte(), 2);
}

struct FailCase {
    const char* name;
    const char* bytes;
    std::function<void(BinlogReader&)> read;
    std::size_t offsetAfter;  // what a failed read leaves consumed
};

TEST(BinlogReader, MalformedInputFailsWithUnexpectedEOF) {
    // The offsets fix what a failure costs. Fixed-width reads use up the bytes that exist, so one
    // byte of a 16-bit value leaves 1. For a length beyond the input only the prefix is consumed.
    // Nine varint bytes fill 63 bits, so the tenth may add just one more: 02 overflows, and a
    // tenth byte that asks for another fails at 10 without touching the 01 behind it.
    const std::vector<FailCase> cases = {
        {"byte on empty", "", [](BinlogReader& r) { r.readByte(); }, 0},
        {"uvarint on empty", "", [](BinlogReader& r) { r.readUVarint(); }, 0},
        {"varint on empty", "", [](BinlogReader& r) { r.readVarint(); }, 0},
        {"bytes on empty", "", [](BinlogReader& r) { r.readBytes(); }, 0},
        {"string on empty", "", [](BinlogReader& r) { r.readString(); }, 0},
        {"le16 on empty", "", [](BinlogReader& r) { r.readLittleEndianUInt16(); }, 0},
        {"le32 on empty", "", [](BinlogReader& r) { r.readLittleEndianInt32(); }, 0},
        {"tenth byte 02", "ffffffffffffffffff02", [](BinlogReader& r) { r.readUVarint(); }, 10},
        {"ten continuation bytes, no eleventh read", "ffffffffffffffffffff01",
         [](BinlogReader& r) { r.readUVarint(); }, 10},
        {"nine continuation bytes then end", "ffffffffffffffffff", [](BinlogReader& r) { r.readUVarint(); }, 9},
        {"varint tenth byte 02", "ffffffffffffffffff02", [](BinlogReader& r) { r.readVarint(); }, 10},
        {"length 2^63", "80808080808080808001", [](BinlogReader& r) { r.readBytes(); }, 10},
        {"length beyond input", "05616263", [](BinlogReader& r) { r.readBytes(); }, 1},
        {"string length beyond input", "05616263", [](BinlogReader& r) { r.readString(); }, 1},
        {"le16 one byte", "34", [](BinlogReader& r) { r.readLittleEndianUInt16(); }, 1},
        {"le32 three bytes", "feffff", [](BinlogReader& r) { r.readLittleEndianInt32(); }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes in = hex(c.bytes);
        BinlogReader r(in);
        expectBinlogError([&] { c.read(r); }, BinlogError::unexpectedEOF());
        EXPECT_EQ(r.offset(), c.offsetAfter);
    }
}

TEST(BinlogReader, EmptyReaderIsAtEnd) {
    const Bytes in;
    BinlogReader r(in);
    EXPECT_TRUE(r.isAtEnd());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(BinlogError, CasesCompareAndPrintTheirNames) {
    // Equality covers the carried byte as well as the case, so tests that expect one bad kind
    // don't pass on another. The value 200 further down would come back negative if the byte were
    // held as signed.
    EXPECT_EQ(BinlogError::invalidBlockKind(7), BinlogError::invalidBlockKind(7));
    EXPECT_FALSE(BinlogError::invalidBlockKind(7) == BinlogError::invalidBlockKind(4));
    EXPECT_FALSE(BinlogError::unexpectedEOF() == BinlogError::invalidHex());
    EXPECT_STREQ(BinlogError::invalidBlockKind(7).what(), "invalidBlockKind(7)");
    EXPECT_STREQ(BinlogError::unexpectedEOF().what(), "unexpectedEOF");
    EXPECT_STREQ(BinlogError::invalidHex().what(), "invalidHex");
    EXPECT_EQ(BinlogError::invalidBlockKind(200).byte(), 200);
}

TEST(BinlogHex, WritesLowerCaseWithoutSeparators) {
    EXPECT_EQ(binlogHex(hex("00ab0f")), "00ab0f");
    EXPECT_EQ(binlogHex(Bytes{}), "");
}

TEST(BinlogHex, ReadsTrimmedTextOrFails) {
    struct Case {
        std::string text;
        bool ok;
        const char* bytes;
    };
    // Only the ends are trimmed, Unicode spaces included; white space between digits is refused,
    // as are odd digit counts and non-hex characters. Text that is empty after trimming is valid
    // and gives no bytes. Some literals are split because a \x escape would otherwise swallow the
    // hex digits after it.
    const std::vector<Case> cases = {
        {"0Aff", true, "0aff"},
        {"  0Aff\n", true, "0aff"},
        {"\t\r\n0Aff \n", true, "0aff"},
        {"\xE3\x80\x80" "0aff" "\xC2\xA0", true, "0aff"},  // ideographic space and no-break space
        {"", true, ""},
        {" \n ", true, ""},
        {"0af", false, ""},
        {"0g", false, ""},
        {"0a f", false, ""},
        {"0a\nff", false, ""},
        {"\xC3\xA9" "0", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ok) {
            EXPECT_EQ(bytesFromBinlogHex(c.text), hex(c.bytes));
        } else {
            expectBinlogError([&] { bytesFromBinlogHex(c.text); }, BinlogError::invalidHex());
        }
    }
}

} // namespace
} // namespace zuno
