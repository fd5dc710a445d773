#pragma once
#include <cstdint>
#include <string_view>

#include "core/Network/Api/SocialRecords.hpp"
#include "platform/foundation/Bytes.hpp"

// Payloads of the "video" calls.
namespace zuno::api {

Bytes encodeVideoFeedReq(std::int64_t cursor, std::int32_t limit);
// Entries that are empty or not UTF-8 are dropped; a failure inside the playlist list passes on
// as BinlogError, a failure after it only ends the page early.
VideoFeedPage decodeVideoFeedResp(ByteView data);
// 64-bit FNV-1a of the address with the top bit cleared, plus the entry's position (wrapping).
std::int64_t stableVideoID(std::string_view text, std::int64_t index);

} // namespace zuno::api
