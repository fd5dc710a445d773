/*
 * Writes integers, byte strings and text onto a payload. Signed values pass through zigzag to the
 * unsigned writer, and text is written as length-prefixed bytes. The encode forms call the append
 * forms, which keeps their output identical.
 */
#include "core/Binlog/BinlogCodec.hpp"

namespace zuno {

// Low seven bits go first, with the high bit set while more follow: 300 gives 0xAC 0x02, and 0
// still gives one byte.
void BinlogCodec::appendUVarint(Bytes& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

void BinlogCodec::appendVarint(Bytes& out, std::int64_t value) { appendUVarint(out, zigzag(value)); }

void BinlogCodec::appendBytes(Bytes& out, ByteView value) {
    appendUVarint(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
}

void BinlogCodec::appendString(Bytes& out, std::string_view value) {
    appendBytes(out, ByteView(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
}

Bytes BinlogCodec::encodeUVarint(std::uint64_t value) {
    Bytes out;
    appendUVarint(out, value);
    return out;
}

Bytes BinlogCodec::encodeVarint(std::int64_t value) {
    Bytes out;
    appendVarint(out, value);
    return out;
}

Bytes BinlogCodec::encodeBytes(ByteView value) {
    Bytes out;
    // Ten bytes is the longest 64-bit varint, so prefix and value fit.
    out.reserve(value.size() + 10);
    appendBytes(out, value);
    return out;
}

Bytes BinlogCodec::encodeString(std::string_view value) {
    Bytes out;
    out.reserve(value.size() + 10);
    appendString(out, value);
    return out;
}

} // namespace zuno
