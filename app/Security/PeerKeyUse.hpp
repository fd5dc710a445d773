#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// One use of a peer's key for a direct chat: the chat, the peer, the safety code of the two
// keys (60 digits) and whether the key replaced a different one kept before.
struct PeerKeyUse {
    std::int64_t conversationID = 0;
    std::int64_t peerUserID = 0;
    std::string safetyCode;
    bool changed = false;
    bool operator==(const PeerKeyUse&) const = default;
};

} // namespace zuno
