#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.hpp"

// Payloads of the two requests that repair the intake of pushed updates: the server's current
// schema ("system"/"schema") and the frames of one stream after a position ("conv" or "friend" "diff").
namespace zuno::api {

inline constexpr std::int64_t maxDiffFrames = 500;

// The schema reply split at its first 0x00 byte: the hash before it (UTF-8, invalid sequences
// replaced), the document after it, exactly as received.
struct SchemaReply {
    std::string hash;
    Bytes blob;
    bool operator==(const SchemaReply&) const = default;
};

// ZunoError.payload("system.schema missing hash separator") when the reply has no 0x00 byte.
SchemaReply decodeSchemaReply(ByteView data);

// The four scalars of a diff request. A domain id or position that a signed field cannot carry
// is ZunoError.payload naming the route.
Bytes encodeDiffReq(std::string_view route, std::uint32_t domainID, std::int64_t streamID, std::uint64_t afterPosition,
                    std::int32_t limit);

// The encoded frames of a diff reply, in order, not decoded. A count outside 0...500 or bytes
// after the last frame are ZunoError.payload; a short reply is the reader's BinlogError.
std::vector<Bytes> decodeDiffReply(ByteView data);

} // namespace zuno::api
