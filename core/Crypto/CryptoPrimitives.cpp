/*
 * Converts between the platform's sealed form, where the tag directly follows the ciphertext, and
 * a box that keeps nonce, ciphertext and tag apart. The nonce comes from the caller, who must not
 * use the same one twice under one key.
 */
#include "core/Crypto/CryptoPrimitives.hpp"

#include "platform/crypto/Aead.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Sha256.hpp"

namespace zuno {

using crypto::AeadAlgorithm;

Bytes ZunoSealedBox::combined() const {
    Bytes out;
    out.reserve(nonce.size() + ciphertext.size() + tag.size());
    out.insert(out.end(), nonce.begin(), nonce.end());
    out.insert(out.end(), ciphertext.begin(), ciphertext.end());
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

ZunoSealedBox CryptoPrimitives::encryptChaChaPoly(ByteView plaintext, ByteView key, ByteView nonce) {
    Bytes sealed;
    sealed.reserve(plaintext.size() + crypto::aeadTagSize);
    crypto::aeadSealAppend(AeadAlgorithm::chacha20Poly1305, key, nonce, plaintext, {}, sealed);
    ZunoSealedBox box;
    box.nonce.assign(nonce.begin(), nonce.end());
    // The tag is the tail of sealed, so it must be copied before the resize below cuts it off. A
    // 5-byte plaintext gives 21 sealed bytes: the last 16 become the tag, the first 5 stay as
    // ciphertext.
    box.tag.assign(sealed.end() - crypto::aeadTagSize, sealed.end());
    sealed.resize(plaintext.size());
    box.ciphertext = std::move(sealed);
    return box;
}

Bytes CryptoPrimitives::decryptChaChaPoly(const ZunoSealedBox& box, ByteView key) {
    // The two parts are joined below with no boundary between them, so without this check a box
    // split at the wrong byte would still open.
    if (box.tag.size() != crypto::aeadTagSize) throw CryptoError(CryptoError::Code::authenticationFailure);
    Bytes sealed;
    sealed.reserve(box.ciphertext.size() + box.tag.size());
    sealed.insert(sealed.end(), box.ciphertext.begin(), box.ciphertext.end());
    sealed.insert(sealed.end(), box.tag.begin(), box.tag.end());
    Bytes out;
    crypto::aeadOpenAppend(AeadAlgorithm::chacha20Poly1305, key, box.nonce, sealed, {}, out);
    return out;
}

std::string CryptoPrimitives::sha256Hex(ByteView data) { return toHex(crypto::sha256(data)); }

} // namespace zuno
