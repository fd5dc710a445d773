/*
 * Pins the byte layout of request and response envelopes and how decoding fails. Expected bytes
 * are written as hex, so an encoder and decoder that drift together still fail here. The varint
 * primitives are tested directly as well as through whole envelopes, since ids, statuses and
 * length prefixes are built from them. Failure cases run through one helper that turns the thrown
 * error into a comparable value.
 */
#include <gtest/gtest.h>

#include "core/Network/EnvelopeCodec.hpp"

using namespace zuno;

namespace {
// A call that throws nothing is recorded as a failure before the fallback is returned, so it
// cannot pass even where `trailing` is the expected case. Other exception types propagate to the
// test.
EnvelopeError::Case envelopeErrorOf(auto&& f) {
    try {
        f();
    } catch (const EnvelopeError& e) {
        return e.value;
    }
    ADD_FAILURE() << "no EnvelopeError";
    return EnvelopeError::Case::trailing;
}
} // namespace

TEST(EnvelopeCodec, WorkedExamplesByteForByte) {
    RequestEnvelope req{1, "im", "send_message", {0x0A, 0x0B}};
    auto bytes = EnvelopeCodec::encode(req);
    EXPECT_EQ(toHex(bytes), "0102696d0c73656e645f6d657373616765020a0b");
    EXPECT_EQ(EnvelopeCodec::decode(bytes), req);

    ResponseEnvelope res{5, 200, 0, {}};
    // Signed fields are zigzagged first: 200 becomes 400, whose low seven bits with the
    // continuation bit give 90, then 03. The last 00 is the empty body's length.
    EXPECT_EQ(toHex(EnvelopeCodec::encodeResponse(res)), "0590030000");
    EXPECT_EQ(EnvelopeCodec::decodeResponse(fromHex("0590030000")), res);

    struct Signed { std::int64_t value; const char* hex; };
    for (auto c : {Signed{401, "a206"}, Signed{-1, "01"}, Signed{-2147483648LL, "ffffffff0f"}}) {
        Bytes out;
        EnvelopeCodec::writeVarint(out, c.value);
        EXPECT_EQ(toHex(out), c.hex) << c.value;
    }
    Bytes u;
    EnvelopeCodec::writeUvarint(u, 300);
    EXPECT_EQ(toHex(u), "ac02");
    Bytes max;
    EnvelopeCodec::writeUvarint(max, UINT64_MAX);
    EXPECT_EQ(toHex(max), "ffffffffffffffffff01");
}

TEST(EnvelopeCodec, EmptyFieldsRoundTrip) {
    RequestEnvelope req{7, "", "", {}};
    auto bytes = EnvelopeCodec::encode(req);
    // Empty strings and an empty body still write a zero length each, which keeps the field
    // positions fixed.
    EXPECT_EQ(toHex(bytes), "07000000");
    EXPECT_EQ(EnvelopeCodec::decode(bytes), req);
    ResponseEnvelope res{9, -2147483648, 2147483647, {1, 2, 3}};
    EXPECT_EQ(EnvelopeCodec::decodeResponse(EnvelopeCodec::encodeResponse(res)), res);
}

TEST(EnvelopeCodec, UvarintLimits) {
    struct Case { const char* hex; std::optional<std::uint64_t> value; EnvelopeError::Case error; std::size_t consumed; };
    // The tenth byte has room only for bit 63: 01 fits, while 02 or a further continuation bit
    // overflows. Padded zero, 8000, is accepted.
    const Case cases[] = {
        {"ffffffffffffffffff01", UINT64_MAX, {}, 10},
        {"ffffffffffffffffff02", std::nullopt, EnvelopeError::Case::overflow, 10},
        {"ffffffffffffffffff8001", std::nullopt, EnvelopeError::Case::overflow, 10},
        {"ffffffffffffffffff", std::nullopt, EnvelopeError::Case::truncated, 9},
        {"8000", 0, {}, 2},
        {"", std::nullopt, EnvelopeError::Case::truncated, 0},
    };
    for (const auto& c : cases) {
        auto in = fromHex(c.hex);
        std::size_t offset = 0;
        if (c.value) {
            EXPECT_EQ(EnvelopeCodec::readUvarint(in, offset), *c.value) << c.hex;
        } else {
            EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::readUvarint(in, offset); }), c.error) << c.hex;
        }
        // The offset moves past the bytes read even when the read throws; the eleventh byte of the
        // third case stays unread.
        EXPECT_EQ(offset, c.consumed) << c.hex;
    }
}

TEST(EnvelopeCodec, MalformedEnvelopesFailWholly) {
    auto response = fromHex("0590030000");
    auto withExtra = response;
    withExtra.push_back(0);
    EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::decodeResponse(withExtra); }), EnvelopeError::Case::trailing);
    EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::decodeResponse(Bytes{}); }), EnvelopeError::Case::truncated);
    EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::decode(Bytes{}); }), EnvelopeError::Case::truncated);

    auto request = EnvelopeCodec::encode({1, "im", "send_message", {0x0A, 0x0B}});
    // Every proper prefix must fail, including cuts that fall exactly between two fields.
    for (std::size_t cut = 0; cut < request.size(); ++cut) {
        Bytes prefix(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::decode(prefix); }), EnvelopeError::Case::truncated) << cut;
    }
    // A length prefix beyond the remaining bytes, and one of 2^63.
    EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::decode(fromHex("01 05 6162")); }), EnvelopeError::Case::truncated);
    // The varint itself is valid, so it is the length's size that is refused, as overflow rather
    // than truncation.
    EXPECT_EQ(envelopeErrorOf([&] { EnvelopeCodec::decode(fromHex("01 80808080808080808001")); }), EnvelopeError::Case::overflow);
}

TEST(EnvelopeCodec, LenientTextAndWrappingStatus) {
    auto req = EnvelopeCodec::decode(fromHex("01 02 ff61 00 00"));
    // The literal is split because a hex escape would otherwise take the "a" as another digit.
    EXPECT_EQ(req.route, "\xEF\xBF\xBD" "a");

    Bytes status;
    EnvelopeCodec::writeUvarint(status, 5);
    // Only the low 32 bits survive decoding, leaving 200.
    EnvelopeCodec::writeVarint(status, (1LL << 32) + 200);
    EnvelopeCodec::writeVarint(status, 0);
    EnvelopeCodec::writeBytes(status, {});
    EXPECT_EQ(EnvelopeCodec::decodeResponse(status).status, 200);
}

TEST(EnvelopeCodec, SliceReadsFromItsOwnFirstByte) {
    Bytes buffer = fromHex("ffff 0590030000 ee");
    // Reading from the buffer's start would meet ffff, and reading past the slice would find ee as
    // a trailing byte.
    ByteView slice(buffer.data() + 2, 5);
    EXPECT_EQ(EnvelopeCodec::decodeResponse(slice), (ResponseEnvelope{5, 200, 0, {}}));
}
