#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The older stack's identity: public key and seed check, held in memory only.
struct IdentityKeyBundle {
    Bytes publicKey;
    Bytes seedCheck;

    bool operator==(const IdentityKeyBundle&) const = default;
};

} // namespace zuno
