#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Binlog/BinlogError.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Date.hpp"

// Small shared rules of the reply decoders of the typed server calls.
namespace zuno::api {

// Int32 fields travel as varints and keep their low 32 bits, with no range check.
inline std::int32_t readInt32(BinlogReader& reader) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(reader.readVarint())));
}

// A one-byte flag: any nonzero byte is true.
inline bool readFlag(BinlogReader& reader) { return reader.readByte() != 0; }

inline Date readDate(BinlogReader& reader) { return Date::fromMilliseconds(reader.readVarint()); }

// A list count: a negative count reads as an empty list.
inline std::uint64_t readCount(BinlogReader& reader) {
    const std::int64_t n = reader.readVarint();
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// Room for a list whose count came off the wire: never more than the bytes left could hold,
// taking each element to need at least `minElementBytes` bytes.
template <class T>
void reserveForCount(std::vector<T>& out, std::uint64_t count, const BinlogReader& reader,
                     std::size_t minElementBytes) {
    const std::uint64_t fits = reader.remaining() / (minElementBytes == 0 ? 1 : minElementBytes);
    out.reserve(static_cast<std::size_t>(count < fits ? count : fits));
}

// A counted list off the wire, each entry read by readOne(reader).
template <class F>
auto readList(BinlogReader& reader, std::size_t minEntryBytes, F&& readOne) {
    using T = std::decay_t<decltype(readOne(reader))>;
    const std::uint64_t count = readCount(reader);
    std::vector<T> out;
    reserveForCount(out, count, reader, minEntryBytes);
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(readOne(reader));
    return out;
}

// Decodes a reply with decode(reader) over its bytes and turns a reader failure into
// ZunoError.payload("<name> decode: <error>").
template <class F>
auto decodeWrapped(const char* replyName, ByteView data, F&& decode) -> decltype(decode(std::declval<BinlogReader&>())) {
    try {
        BinlogReader reader(data);
        return decode(reader);
    } catch (const BinlogError& error) {
        throw ZunoError::payload(std::string(replyName) + " decode: " + error.what());
    }
}

} // namespace zuno::api
