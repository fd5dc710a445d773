#pragma once
#include <cstdint>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Writers of the scalar encodings every binary payload is built from.
// The encodeX forms return a new byte string; the appendX forms write onto a payload being built,
// which saves a copy per field on hot paths. Both give the same bytes.
struct BinlogCodec {
    BinlogCodec() = delete;

    static Bytes encodeUVarint(std::uint64_t value);
    static Bytes encodeVarint(std::int64_t value);
    static Bytes encodeInt64(std::int64_t value) { return encodeVarint(value); }
    static Bytes encodeInt32(std::int32_t value) { return encodeVarint(static_cast<std::int64_t>(value)); }
    static Bytes encodeBytes(ByteView value);
    static Bytes encodeString(std::string_view value);
    static Bytes encodeBool(bool value) { return Bytes{static_cast<std::uint8_t>(value ? 1 : 0)}; }

    static void appendUVarint(Bytes& out, std::uint64_t value);
    static void appendVarint(Bytes& out, std::int64_t value);
    static void appendInt64(Bytes& out, std::int64_t value) { appendVarint(out, value); }
    static void appendInt32(Bytes& out, std::int32_t value) { appendVarint(out, static_cast<std::int64_t>(value)); }
    static void appendBytes(Bytes& out, ByteView value);
    static void appendString(Bytes& out, std::string_view value);
    static void appendBool(Bytes& out, bool value) { out.push_back(value ? 1 : 0); }

    static std::uint64_t zigzag(std::int64_t n) {
        return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
    }
    static std::int64_t unzigzag(std::uint64_t u) {
        return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1)));
    }
};

} // namespace zuno
