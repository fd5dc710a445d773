/*
 * Pins down how FieldPayloadCodec splits a packed payload into raw fields and joins them again,
 * guided by a presence mask and a type descriptor. Bit n of the mask stands for field id n, lowest
 * bit first, so 0e means fields 1, 2 and 3. The payload itself carries no field ids, so it can
 * only be read together with its mask and the descriptor's field types. Merging and replacing are
 * checked on the same kind of byte strings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/FieldPayloadCodec.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"

namespace zuno {
namespace {

using binlog_test::expectBinlogError;
using binlog_test::hex;

// Fields 1 int64, 2 string, 3 bool, 4 bytes (ignored).
TypeDescriptor exampleDescriptor() {
    return TypeDescriptor{7, "Example",
                          {FieldDescriptor{1, "a", FieldType::int64},
                           FieldDescriptor{2, "b", FieldType::string},
                           FieldDescriptor{3, "c", FieldType::bool_},
                           FieldDescriptor{4, "d", FieldType::bytes, false, true}}};
}

TEST(FieldPayloadCodec, SplitsTheWorkedExample) {
    const auto d = exampleDescriptor();
    // Raw values keep their wire form, length prefix included: field 2 is 03 followed by "abc",
    // not the bare text.
    const RawFieldMap expected = {{1, hex("01")}, {2, hex("03616263")}, {3, hex("01")}};
    EXPECT_EQ(FieldPayloadCodec::decode(hex("01 03616263 01"), BitMask(hex("0e")), d), expected);
    // Field 4 is ignored, so naming it in the mask takes no bytes.
    EXPECT_EQ(FieldPayloadCodec::decode(hex("01 03616263 01"), BitMask(hex("1e")), d), expected);
    EXPECT_EQ(FieldPayloadCodec::encode(expected, BitMask(hex("0e")), d), hex("01 03616263 01"));

    // An empty mask with an empty payload is a valid pair in both directions, not an end-of-input
    // error.
    EXPECT_TRUE(FieldPayloadCodec::decode(Bytes{}, BitMask(), d).empty());
    EXPECT_TRUE(FieldPayloadCodec::encode({}, BitMask(), d).empty());
}

TEST(FieldPayloadCodec, FieldOrderIsByIdNotListOrder) {
    const TypeDescriptor shuffled{7, "Shuffled",
                                  {FieldDescriptor{5, "e", FieldType::int32}, FieldDescriptor{1, "a", FieldType::bool_},
                                   FieldDescriptor{3, "c", FieldType::bytes}}};
    const RawFieldMap values = {{1, hex("07")}, {3, hex("02aabb")}, {5, hex("9003")}};
    // Mask 2a is binary 101010, so fields 1, 3 and 5 are present. Following the descriptor's list
    // order of 5, 1, 3 would put 9003 first and break the expected payload.
    const BitMask mask(hex("2a"));
    const Bytes payload = FieldPayloadCodec::encode(values, mask, shuffled);
    EXPECT_EQ(payload, hex("07 02aabb 9003"));
    EXPECT_EQ(FieldPayloadCodec::decode(payload, mask, shuffled), values);
}

TEST(FieldPayloadCodec, MalformedPayloadsFail) {
    const auto d = exampleDescriptor();
    const TypeDescriptor stringOnly{8, "S", {FieldDescriptor{1, "s", FieldType::string}, FieldDescriptor{2, "n", FieldType::int64}}};
    const TypeDescriptor boolOnly{9, "B", {FieldDescriptor{0, "b", FieldType::bool_}}};
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    // Leftover bytes fail in the same way as missing ones: mask 06 consumes 01 and 03616263 and
    // leaves a final 01. Nine varint bytes hold 63 bits, so a tenth byte of 02 overflows 64 bits,
    // while 01 there gives 2^63, a readable number but an impossible length. The last row shows
    // that the payload is checked even when there is nothing to replace.
    const std::vector<Case> cases = {
        {"left over after fewer fields", [&] { FieldPayloadCodec::decode(hex("01 03616263 01"), BitMask(hex("06")), d); }},
        {"length prefix with tenth byte 02",
         [&] { FieldPayloadCodec::decode(hex("80808080808080808002"), BitMask(hex("02")), stringOnly); }},
        {"length 2^63", [&] { FieldPayloadCodec::decode(hex("80808080808080808001"), BitMask(hex("02")), stringOnly); }},
        {"length 5 with 3 bytes left", [&] { FieldPayloadCodec::decode(hex("05 616263"), BitMask(hex("06")), stringOnly); }},
        {"cut varint", [&] { FieldPayloadCodec::decode(hex("0380"), BitMask(hex("06")), stringOnly); }},
        {"varint of 11 bytes", [&] { FieldPayloadCodec::decode(hex("00 ffffffffffffffffffff01"), BitMask(hex("06")), stringOnly); }},
        {"no byte for bool", [&] { FieldPayloadCodec::decode(Bytes{}, BitMask(hex("01")), boolOnly); }},
        {"encode without a value", [&] { FieldPayloadCodec::encode({{1, hex("01")}}, BitMask(hex("06")), d); }},
        {"merge of a bad stored payload",
         [&] { FieldPayloadCodec::merge(hex("01"), BitMask(hex("0e")), hex("01"), BitMask(hex("02")), d); }},
        {"merge of a bad update",
         [&] { FieldPayloadCodec::merge(Bytes{}, BitMask(), hex("0261"), BitMask(hex("04")), d); }},
        {"replace in a bad payload",
         [&] { FieldPayloadCodec::replacingRawFields(hex("01 01"), BitMask(hex("02")), d, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBinlogError(c.run, BinlogError::unexpectedEOF());
    }
}

// Merge copies raw bytes and does not turn a bool into 0 or 1, so 07 comes out as 07.
TEST(FieldPayloadCodec, BoolByteIsKeptAsIs) {
    const auto d = exampleDescriptor();
    const auto merged = FieldPayloadCodec::merge(Bytes{}, BitMask(), hex("07"), BitMask(hex("08")), d);
    EXPECT_EQ(merged.payload, hex("07"));
}

TEST(FieldPayloadCodec, MergeTable) {
    const auto d = exampleDescriptor();
    struct Case {
        const char* name;
        const char* stored;
        const char* storedMask;
        const char* update;
        const char* updateMask;
        const char* payload;
        const char* mask;
    };
    // Mask 10 is the bit of ignored field 4, and 82 holds bits 1 and 7, of which 7 is not in the
    // descriptor. An update cannot add the bit of field 4, yet both bits survive if the stored
    // mask already has them. When field 2 is added, 0161 goes between the stored bytes of fields 1
    // and 3.
    const std::vector<Case> cases = {
        {"replace field 2", "01 03616263 01", "0e", "02 6869", "04", "01 026869 01", "0e"},
        {"empty update", "01 03616263 01", "0e", "", "", "01 03616263 01", "0e"},
        {"ignored field 4 not gained", "01 03616263 01", "0e", "", "10", "01 03616263 01", "0e"},
        {"ignored bit already stored stays", "01", "12", "", "10", "01", "12"},
        {"into empty", "", "", "04 01", "0a", "04 01", "0a"},
        {"adds a field in id order", "01 01", "0a", "0161", "04", "01 0161 01", "0e"},
        {"unlisted stored bit kept", "01", "82", "03", "02", "03", "82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r =
            FieldPayloadCodec::merge(hex(c.stored), BitMask(hex(c.storedMask)), hex(c.update), BitMask(hex(c.updateMask)), d);
        EXPECT_EQ(r.payload, hex(c.payload));
        EXPECT_EQ(r.presentMask, BitMask(hex(c.mask)));
    }
}

TEST(FieldPayloadCodec, ReplacingRawFields) {
    const auto d = exampleDescriptor();
    const Bytes payload = hex("01 03616263 01");
    const BitMask mask(hex("0e"));

    auto r = FieldPayloadCodec::replacingRawFields(payload, mask, d, {{2, hex("02 6869")}});
    EXPECT_EQ(r.payload, hex("01 026869 01"));
    EXPECT_EQ(r.mask, mask);

    // Unlike merge, a replacement for ignored field 4 does set its bit, turning 0e into 1e. Its
    // bytes 01ff stay out of the payload, since decode takes no bytes for an ignored field.
    r = FieldPayloadCodec::replacingRawFields(payload, mask, d, {{4, hex("01ff")}});
    EXPECT_EQ(r.payload, payload);
    EXPECT_EQ(r.mask, BitMask(hex("1e")));

    r = FieldPayloadCodec::replacingRawFields(hex("03616263"), BitMask(hex("04")), d, {{1, hex("02")}, {3, hex("00")}});
    EXPECT_EQ(r.payload, hex("02 03616263 00"));
    EXPECT_EQ(r.mask, BitMask(hex("0e")));

    // Field 12 is not in the descriptor, so its value is dropped, but its bit is still recorded:
    // bit 4 of the second byte, which grows the mask to 0e10.
    r = FieldPayloadCodec::replacingRawFields(payload, mask, d, {{12, hex("05")}});
    EXPECT_EQ(r.payload, payload);
    EXPECT_EQ(r.mask, BitMask(hex("0e10")));
}

// The first entry decides the type: as an int64, 05 is a complete value, while as a string it
// would announce five bytes that are not there.
TEST(FieldPayloadCodec, RepeatedFieldIdIsReadOnce) {
    const TypeDescriptor twice{1, "T", {FieldDescriptor{1, "a", FieldType::int64}, FieldDescriptor{1, "a2", FieldType::string}}};
    EXPECT_EQ(FieldPayloadCodec::decode(hex("05"), BitMask(hex("02")), twice), (RawFieldMap{{1, hex("05")}}));
    EXPECT_EQ(FieldPayloadCodec::encode({{1, hex("05")}}, BitMask(hex("02")), twice), hex("05"));
}

} // namespace
} // namespace zuno
