#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// One use of a peer's key for a direct chat: the chat, the peer, the safety code of the two
// keys (60 digits) and whether the key replaced a different one kept before. Or, `unconfirmed`,
// a lookup that gave no usable key for a peer whose key is kept: no code, and nothing is sealed
// for the chat until a usable key comes.
struct PeerKeyUse {
    std::int64_t conversationID = 0;
    std::int64_t peerUserID = 0;
    std::string safetyCode;
    bool changed = false;
    bool unconfirmed = false;
    bool operator==(const PeerKeyUse&) const = default;
};

} // namespace zuno
