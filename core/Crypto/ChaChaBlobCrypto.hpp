#pragma once
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Seals and opens chat media blobs: ChaCha20-Poly1305 combined form (nonce 12, ciphertext,
// tag 16), fresh random nonce per blob, no associated data. Cipher failures surface as the
// platform's CryptoError.
class ChaChaBlobCrypto {
public:
    // A new random 256-bit content key.
    static Bytes generateContentKey();
    static Bytes encrypt(ByteView plaintext, ByteView key);
    static Bytes decrypt(ByteView combined, ByteView key);
};

} // namespace zuno
