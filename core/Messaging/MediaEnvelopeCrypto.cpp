/*
 * Wraps a file key for a recipient's public key and unwraps it with the matching private key.
 * Wrapping is built here while unwrapping is delegated to E2ECrypto, so label, key size and byte
 * layout must stay in step with that code.
 */
#include "core/Messaging/MediaEnvelopeCrypto.hpp"

#include <string_view>

#include "core/Crypto/E2ECrypto.hpp"
#include "core/Media/MediaFileError.hpp"
#include "platform/crypto/Aead.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/X25519.hpp"

namespace zuno {

Bytes MediaEnvelopeCrypto::wrapKey(ByteView fileKey, ByteView recipientPublicKey) {
    if (fileKey.size() != E2ECrypto::keySize || recipientPublicKey.size() != crypto::x25519KeySize)
        throw MediaFileError(MediaFileError::Code::fileWriteUnknown);
    // A new pair per call; its private half is not returned, so the sender cannot reopen the
    // result with it.
    const crypto::X25519KeyPair ephemeral = crypto::x25519GenerateKeyPair();
    const Bytes shared = crypto::x25519SharedSecret(ephemeral.privateKey, recipientPublicKey);
    const std::string_view label = E2ECrypto::groupWrapLabel;
    const Bytes wrappingKey = crypto::hkdfSha256(shared, bytesOf(label), {}, E2ECrypto::keySize);
    const Bytes box = crypto::aeadSealCombined(crypto::AeadAlgorithm::aes256Gcm, wrappingKey, fileKey);
    Bytes out;
    // 92 = 32 public key + 12 nonce + 32 file key + 16 tag.
    out.reserve(sealedKeySize);
    out.insert(out.end(), ephemeral.publicKey.begin(), ephemeral.publicKey.end());
    out.insert(out.end(), box.begin(), box.end());
    return out;
}

Bytes MediaEnvelopeCrypto::unwrapKey(ByteView sealedKey, ByteView myPrivateKey) {
    return E2ECrypto::eciesUnwrap(sealedKey, myPrivateKey);
}

} // namespace zuno
