/*
 * Reads a binary payload into a pair of coordinates and two strings, giving none for another kind
 * or when the reader raises a BinlogError.
 */
#include "core/Binlog/LocationPayloadDecoder.hpp"

#include "core/Binlog/BinlogReader.hpp"

namespace zuno {

namespace {
constexpr std::int32_t kLocationKind = 11;
// An integer of 377749000 reads back as 37.7749 degrees.
constexpr double kScale = 10'000'000.0;
} // namespace

std::optional<LocationPayload> LocationPayloadDecoder::decode(ByteView payload) {
    BinlogReader reader(payload);
    try {
        // Narrowing through uint32 drops the high bits before the check, so a varint of 2^32 + 11
        // also passes as kind 11.
        const auto kind = static_cast<std::int32_t>(static_cast<std::uint32_t>(reader.readVarint()));
        if (kind != kLocationKind) return std::nullopt;
        const std::int64_t lat = reader.readVarint();
        const std::int64_t lng = reader.readVarint();
        std::string title = reader.readString();
        std::string address = reader.readString();
        return LocationPayload{static_cast<double>(lat) / kScale, static_cast<double>(lng) / kScale, std::move(title),
                               std::move(address)};
    } catch (const BinlogError&) {
        return std::nullopt;
    }
}

} // namespace zuno
