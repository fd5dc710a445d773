#pragma once
// End-to-end identities of seeded users, made as a sign-up makes them: the passphrase's seed for
// the user id, its seed check and the identity key pair derived from it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno::dev {

struct SeededIdentity {
    std::int64_t userID = 0;
    Bytes privateKey;
    Bytes publicKey;
    Bytes seedCheck;
};

// Derives the identities of all the users with one passphrase, side by side on the background
// pool; blocks until all are done. Throws what the derivation throws.
std::vector<SeededIdentity> deriveSeededIdentities(const std::string& passphrase, const std::vector<std::int64_t>& userIDs);

} // namespace zuno::dev
