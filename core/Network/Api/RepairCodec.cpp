/*
 * Splits a schema reply into its hash and document, and packs and unpacks the diff calls that
 * fetch a stream's frames. The functions share no state, and each either returns a complete value
 * or throws.
 */
#include "core/Network/Api/RepairCodec.hpp"

#include <algorithm>
#include <limits>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno::api {

SchemaReply decodeSchemaReply(ByteView data) {
    // Only the first zero byte separates, so the document may hold zero bytes of its own: 61 62 00
    // 01 00 gives hash "ab" and blob 01 00. A reply ending at the separator gives an empty blob.
    const auto separator = std::find(data.begin(), data.end(), std::uint8_t{0});
    if (separator == data.end()) throw ZunoError::payload("system.schema missing hash separator");
    SchemaReply reply;
    reply.hash = decodeUtf8Lenient(ByteView(data.data(), static_cast<std::size_t>(separator - data.begin())));
    reply.blob.assign(separator + 1, data.end());
    return reply;
}

Bytes encodeDiffReq(std::string_view route, std::uint32_t domainID, std::int64_t streamID, std::uint64_t afterPosition,
                    std::int32_t limit) {
    // 2147483647 still passes; 2147483648 would turn negative in the cast below, so it throws
    // before any byte is written.
    if (domainID > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        throw ZunoError::payload(std::string(route) + ".diff domain id out of range " + std::to_string(domainID));
    if (afterPosition > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw ZunoError::payload(std::string(route) + ".diff position out of range " + std::to_string(afterPosition));
    Bytes payload;
    BinlogCodec::appendInt32(payload, static_cast<std::int32_t>(domainID));
    BinlogCodec::appendInt64(payload, streamID);
    BinlogCodec::appendInt64(payload, static_cast<std::int64_t>(afterPosition));
    BinlogCodec::appendInt32(payload, limit);
    return payload;
}

std::vector<Bytes> decodeDiffReply(ByteView data) {
    BinlogReader reader(data);
    const std::int64_t count = reader.readVarint();
    // The reason names the "conv" route for both diff routes.
    if (count < 0 || count > maxDiffFrames)
        throw ZunoError::payload("conv.diff returned invalid count " + std::to_string(count));
    std::vector<Bytes> frames;
    // Every frame takes at least its one length byte.
    frames.reserve(std::min(static_cast<std::size_t>(count), reader.remaining()));
    // A count of 500 with 12 bytes left reserves 12 slots, and this loop then throws when the
    // bytes run out.
    for (std::int64_t i = 0; i < count; ++i) frames.push_back(reader.readBytes());
    if (!reader.isAtEnd()) throw ZunoError::payload("conv.diff trailing bytes");
    return frames;
}

} // namespace zuno::api
