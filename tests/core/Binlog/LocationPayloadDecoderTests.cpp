/*
 * Checks that LocationPayloadDecoder turns a packed location into coordinates, title and address,
 * and returns no value, rather than throwing, when the bytes are malformed. The helper
 * locationBytes writes the parts in the order the decoder reads them: kind, latitude, longitude,
 * title, address. Coordinates travel as integers scaled by ten million.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/LocationPayloadDecoder.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"

namespace zuno {
namespace {

using binlog_test::hex;

// 16 is the zigzag form of kind 11. 80dac409 is 20,000,000, the zigzag form of 1.0 scaled to
// 10,000,000, and ffd9c409 is 19,999,999, the same for -1.0. The final 00 is the length of an
// empty address.
const char* kExample = "16 80dac409 ffd9c409 03616263 00";

// The sender's layout, written here with the codec so the test does not depend on the client.
Bytes locationBytes(std::int64_t kind, double lat, double lng, const std::string& title, const std::string& address) {
    Bytes out;
    BinlogCodec::appendVarint(out, kind);
    BinlogCodec::appendInt64(out, static_cast<std::int64_t>(std::trunc(lat * 10'000'000.0)));
    BinlogCodec::appendInt64(out, static_cast<std::int64_t>(std::trunc(lng * 10'000'000.0)));
    BinlogCodec::appendString(out, title);
    BinlogCodec::appendString(out, address);
    return out;
}

TEST(LocationPayloadDecoder, DecodesTheWorkedExample) {
    EXPECT_EQ(locationBytes(11, 1.0, -1.0, "abc", ""), hex(kExample));
    const auto expected = LocationPayload{1.0, -1.0, "abc", ""};
    EXPECT_EQ(LocationPayloadDecoder::decode(hex(kExample)), expected);
    Bytes withTrailing = hex(kExample);
    // Bytes after the address are ignored, unlike in the block and batch decoders, which refuse
    // them.
    withTrailing.push_back(0);
    EXPECT_EQ(LocationPayloadDecoder::decode(withTrailing), expected);
}

TEST(LocationPayloadDecoder, RejectsMalformedPayloads) {
    const Bytes example = hex(kExample);
    std::vector<Bytes> bad = {
        Bytes{},
        hex("16"),
        hex("18 80dac409 ffd9c409 03616263 00"),  // kind 12
        Bytes(example.begin(), example.end() - 1),  // cut inside the address
        Bytes(example.begin(), example.end() - 2),  // cut inside the title
        hex("16 80dac409"),
        hex("16 ffffffffffffffffff02"),
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LocationPayloadDecoder::decode(bad[i]), std::nullopt);
    }
}

// The cut happens in locationBytes: 31.23456789 scales to 312345678.9 and is truncated to
// 312345678. Rounding would give 312345679 and a last decimal of 9.
TEST(LocationPayloadDecoder, TruncatesBeyondSevenDecimals) {
    const auto decoded = LocationPayloadDecoder::decode(locationBytes(11, 31.23456789, 121.5, "place", "road 1"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_DOUBLE_EQ(decoded->lat, 31.2345678);
    EXPECT_DOUBLE_EQ(decoded->lng, 121.5);
    EXPECT_EQ(decoded->title, "place");
    EXPECT_EQ(decoded->address, "road 1");
}

// Adding 2^32 leaves the low 32 bits at 11, so the payload is accepted although the full number
// differs.
TEST(LocationPayloadDecoder, ComparesOnlyTheLow32BitsOfTheKind) {
    const auto decoded = LocationPayloadDecoder::decode(locationBytes(11 + (std::int64_t{1} << 32), 2.0, 3.0, "", "x"));
    EXPECT_EQ(decoded, (LocationPayload{2.0, 3.0, "", "x"}));
}

} // namespace
} // namespace zuno
