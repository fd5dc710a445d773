/*
 * Passes key generation, sealing and opening to the platform crypto layer, with the same algorithm
 * constant on both sides so that decrypt can open what encrypt returned under the same key.
 */
#include "core/Crypto/ChaChaBlobCrypto.hpp"

#include "platform/crypto/Aead.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno {

Bytes ChaChaBlobCrypto::generateContentKey() { return crypto::randomBytes(crypto::aeadKeySize); }

Bytes ChaChaBlobCrypto::encrypt(ByteView plaintext, ByteView key) {
    return crypto::aeadSealCombined(crypto::AeadAlgorithm::chacha20Poly1305, key, plaintext);
}

Bytes ChaChaBlobCrypto::decrypt(ByteView combined, ByteView key) {
    return crypto::aeadOpenCombined(crypto::AeadAlgorithm::chacha20Poly1305, key, combined);
}

} // namespace zuno
