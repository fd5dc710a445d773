#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// X25519 (RFC 7748) over raw 32-byte keys. A private key is kept in its raw form; clamping
// belongs to the function.
struct X25519KeyPair {
    Bytes privateKey;
    Bytes publicKey;
};

inline constexpr std::size_t x25519KeySize = 32;

// Throws CryptoError(invalidKeySize) for a key that is not 32 bytes, (invalidKey) when refused.
Bytes x25519PublicKey(ByteView privateKey);
X25519KeyPair x25519GenerateKeyPair();
// Throws CryptoError(invalidKeySize / invalidKey); an all-zero shared secret (a low-order peer
// key) is refused as invalidKey.
Bytes x25519SharedSecret(ByteView privateKey, ByteView peerPublicKey);

} // namespace zuno::crypto
