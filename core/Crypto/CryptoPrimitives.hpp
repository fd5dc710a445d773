#pragma once
#include <string>

#include "core/Crypto/ZunoSealedBox.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// ChaCha20-Poly1305 with a caller-chosen nonce, and SHA-256 to hex. Cipher failures (key not 32
// bytes, nonce not 12, forged or truncated input) surface as the platform's CryptoError.
class CryptoPrimitives {
public:
    static ZunoSealedBox encryptChaChaPoly(ByteView plaintext, ByteView key, ByteView nonce);
    static Bytes decryptChaChaPoly(const ZunoSealedBox& box, ByteView key);
    // 64 lower-case hex digits.
    static std::string sha256Hex(ByteView data);
};

} // namespace zuno
