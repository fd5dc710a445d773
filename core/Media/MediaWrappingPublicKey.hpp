#pragma once
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A public key a media file key is sealed for: its id (written into the wrapper) and raw X25519 bytes.
struct MediaWrappingPublicKey {
    std::string keyID;
    Bytes publicKey;
    bool operator==(const MediaWrappingPublicKey&) const = default;
};

} // namespace zuno
