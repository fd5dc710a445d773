#pragma once
#include <cstdint>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One row of "peer_keys": the identity public key this device has used for a peer, kept from its
// first use so that a different key the server hands out later is noticed.
struct DBPeerKey {
    static constexpr std::string_view tableName = "peer_keys";

    std::int64_t peerUserId = 0;
    Bytes publicKey;
    std::int64_t firstSeenAtMs = 0;
    // When the key last replaced a different one; 0 when it never did.
    std::int64_t changedAtMs = 0;

    bool operator==(const DBPeerKey&) const = default;
};

} // namespace zuno
