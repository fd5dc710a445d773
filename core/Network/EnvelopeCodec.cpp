/*
 * Turns request and response envelopes into a flat byte layout and back. Integers are base-128
 * varints with the low seven bits first; text and data are a byte count followed by that many
 * bytes. Fields carry no tags, so an encoder and its decoder must keep the same order. A decoder
 * passes one offset through the readers, each continuing where the last stopped, and bad input
 * ends in an EnvelopeError.
 */
#include "core/Network/EnvelopeCodec.hpp"

#include <limits>

#include "platform/foundation/Utf8.hpp"

namespace zuno {

const char* EnvelopeError::what() const noexcept {
    switch (value) {
    case Case::overflow: return "overflow";
    case Case::truncated: return "truncated";
    case Case::trailing: return "trailing";
    }
    return "unknown";
}

namespace EnvelopeCodec {

namespace {
// Borrows the string's memory, so the view must not outlive the string.
ByteView viewOf(const std::string& s) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::string readText(ByteView input, std::size_t& offset) {
    auto len = readUvarint(input, offset);
    // A length above the int64 maximum counts as overflow even though it would also fail the
    // bounds check below.
    if (len > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw EnvelopeError(EnvelopeError::Case::overflow);
    // Subtracting avoids offset + len, which could wrap; the first test keeps the subtraction from
    // going below zero.
    if (offset > input.size() || input.size() - offset < len) throw EnvelopeError(EnvelopeError::Case::truncated);
    auto text = decodeUtf8Lenient(input.subspan(offset, static_cast<std::size_t>(len)));
    offset += static_cast<std::size_t>(len);
    return text;
}
} // namespace

void writeUvarint(Bytes& out, std::uint64_t value) {
    // 300 is written as 0xAC 0x02: the low seven bits (44) with the continuation bit, then 2. Zero
    // still takes one byte.
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

void writeVarint(Bytes& out, std::int64_t value) {
    // Zigzag: the right shift gives 0 or all ones, so 0, -1, 1, -2 become 0, 1, 2, 3 and small
    // negative numbers stay short.
    auto u = (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    writeUvarint(out, u);
}

void writeBytes(Bytes& out, ByteView bytes) {
    writeUvarint(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::uint64_t readUvarint(ByteView input, std::size_t& offset) {
    std::uint64_t result = 0;
    unsigned shift = 0;
    for (;;) {
        if (offset >= input.size()) throw EnvelopeError(EnvelopeError::Case::truncated);
        auto byte = input[offset++];
        if (byte < 0x80) {
            // The tenth byte lands at shift 63, where one bit is left, so only 0 or 1 fits.
            if (shift == 63 && byte > 1) throw EnvelopeError(EnvelopeError::Case::overflow);
            return result | (static_cast<std::uint64_t>(byte) << shift);
        }
        result |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        shift += 7;
        // Ends a run of continuation bytes after the tenth (63 + 7 = 70), before a shift of 64 or
        // more, which is undefined.
        if (shift >= 64) throw EnvelopeError(EnvelopeError::Case::overflow);
    }
}

std::int64_t readVarint(ByteView input, std::size_t& offset) {
    auto u = readUvarint(input, offset);
    // Undoes the zigzag: 3 gives 1 xor all ones, which is -2.
    return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1)));
}

Bytes readBytes(ByteView input, std::size_t& offset) {
    auto len = readUvarint(input, offset);
    if (len > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw EnvelopeError(EnvelopeError::Case::overflow);
    if (offset > input.size() || input.size() - offset < len) throw EnvelopeError(EnvelopeError::Case::truncated);
    auto first = input.begin() + static_cast<std::ptrdiff_t>(offset);
    Bytes out(first, first + static_cast<std::ptrdiff_t>(len));
    offset += static_cast<std::size_t>(len);
    return out;
}

Bytes encode(const RequestEnvelope& e) {
    Bytes out;
    // Sixteen covers a ten-byte random and three two-byte lengths. It is only a hint; longer ones
    // grow the buffer.
    out.reserve(e.route.size() + e.action.size() + e.data.size() + 16);
    writeUvarint(out, e.random);
    writeBytes(out, viewOf(e.route));
    writeBytes(out, viewOf(e.action));
    writeBytes(out, e.data);
    return out;
}

RequestEnvelope decode(ByteView input) {
    std::size_t offset = 0;
    RequestEnvelope e;
    e.random = readUvarint(input, offset);
    e.route = readText(input, offset);
    e.action = readText(input, offset);
    e.data = readBytes(input, offset);
    if (offset != input.size()) throw EnvelopeError(EnvelopeError::Case::trailing);
    return e;
}

Bytes encodeResponse(const ResponseEnvelope& e) {
    Bytes out;
    // Ten bytes for random and five for each int32 leave four for the length.
    out.reserve(e.data.size() + 24);
    writeUvarint(out, e.random);
    writeVarint(out, e.status);
    writeVarint(out, e.code);
    writeBytes(out, e.data);
    return out;
}

ResponseEnvelope decodeResponse(ByteView input) {
    std::size_t offset = 0;
    ResponseEnvelope e;
    e.random = readUvarint(input, offset);
    e.status = static_cast<std::int32_t>(static_cast<std::uint32_t>(readVarint(input, offset)));
    e.code = static_cast<std::int32_t>(static_cast<std::uint32_t>(readVarint(input, offset)));
    e.data = readBytes(input, offset);
    if (offset != input.size()) throw EnvelopeError(EnvelopeError::Case::trailing);
    return e;
}

} // namespace EnvelopeCodec
} // namespace zuno
