#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A ChaCha20-Poly1305 sealed value with its parts kept apart.
struct ZunoSealedBox {
    Bytes nonce;      // 12 bytes
    Bytes ciphertext; // as long as the plaintext
    Bytes tag;        // 16 bytes

    // nonce, ciphertext and tag, concatenated.
    Bytes combined() const;

    bool operator==(const ZunoSealedBox&) const = default;
};

} // namespace zuno
