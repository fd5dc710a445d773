#pragma once
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Per-user identity secrets on this device, in the platform secret store: the raw X25519
// private key (service "zunora.identity.priv") and the seed check ("zunora.identity.check"),
// each under the decimal user id. Never throws: saves answer whether they stored, loads give
// nothing for an absent or unreadable item.
struct IdentityKeychain {
    IdentityKeychain() = delete;

    static bool savePrivateKey(ByteView key, std::int64_t userID);
    static std::optional<Bytes> loadPrivateKey(std::int64_t userID);
    static bool hasPrivateKey(std::int64_t userID);
    static void deletePrivateKey(std::int64_t userID);
    static bool saveSeedCheck(ByteView seedCheck, std::int64_t userID);
    static std::optional<Bytes> loadSeedCheck(std::int64_t userID);
};

} // namespace zuno
