/*
 * Derives the end-to-end keys in a chain. Argon2id stretches the passphrase into a seed, HKDF
 * turns the seed into a check value and an X25519 private key, and that key agrees with a peer's
 * public key on a direct-message key. A group key is sealed for one member under a key agreed with
 * a one-time key pair, using the same AES-GCM functions that callers get. Failed agreement and
 * failed opening are translated into E2ECryptoError, so those two read alike whatever the platform
 * reported.
 */
#include "core/Crypto/E2ECrypto.hpp"

#include <cstring>
#include <memory>

#include "core/Crypto/E2ECryptoError.hpp"
#include "platform/async/Background.hpp"
#include "platform/crypto/Aead.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/X25519.hpp"

namespace zuno {

namespace {

ByteView label(const char* s) { return ByteView(reinterpret_cast<const std::uint8_t*>(s), std::strlen(s)); }

// The label is the salt, and it alone separates keys drawn from the same input.
Bytes hkdf(ByteView ikm, const char* salt, std::size_t length) {
    return crypto::hkdfSha256(ikm, label(salt), {}, length);
}

// Key construction and agreement failures all read as keyAgreementFailed.
Bytes agree(ByteView priv, ByteView pub) {
    try {
        return crypto::x25519SharedSecret(priv, pub);
    } catch (const CryptoError&) {
        throw E2ECryptoError::keyAgreementFailed();
    }
}

Bytes seedBlocking(const std::string& passphrase, std::int64_t userID, const crypto::Argon2idParams& params) {
    std::uint8_t salt[8];
    auto u = static_cast<std::uint64_t>(userID);
    // Writes the lowest byte first, whatever the machine's byte order: user id 258 gives 02 01
    // followed by six zero bytes. The unsigned copy above keeps the shifts well defined for a
    // negative id.
    for (int i = 0; i < 8; ++i) salt[i] = static_cast<std::uint8_t>(u >> (8 * i));
    Bytes seed(E2ECrypto::keySize);
    int rc = crypto::argon2idHashRaw(params, bytesOf(passphrase), salt, seed);
    if (rc != 0) throw E2ECryptoError::argon2Failed(rc);
    return seed;
}

} // namespace

Task<Bytes> E2ECrypto::deriveSeed(std::string passphrase, std::int64_t userID, crypto::Argon2idParams params) {
    // The pool task owns its inputs, so it can finish after the caller is gone.
    auto input = std::make_shared<const std::string>(std::move(passphrase));
    // Built outside the co_await expression: GCC 12 mishandles temporaries inside one.
    auto pending = runInBackground([input, userID, params] { return seedBlocking(*input, userID, params); });
    co_return co_await std::move(pending);
}

// Has its own label because HKDF output of a shorter length is a prefix of the longer one: under
// identityKeyLabel these bytes would be the first 8 of the identity private key.
Bytes E2ECrypto::seedCheck(ByteView seed) { return hkdf(seed, seedCheckLabel, seedCheckSize); }

// Deterministic: the same seed gives the same pair, so an identity can be rebuilt from the seed
// alone.
IdentityKeyPair E2ECrypto::deriveIdentityKeyPair(ByteView seed) {
    Bytes priv = hkdf(seed, identityKeyLabel, keySize);
    Bytes pub = crypto::x25519PublicKey(priv);
    return {std::move(priv), std::move(pub)};
}

Bytes E2ECrypto::deriveDMSessionKey(ByteView myPriv, ByteView peerPub) {
    if (myPriv.size() != keySize || peerPub.size() != keySize) throw E2ECryptoError::invalidKeySize();
    Bytes shared = agree(myPriv, peerPub);
    // X25519 gives both peers the same shared secret, so each side reaches the same key from its
    // own private key and the other's public key. The raw secret is hashed and not used as a key
    // itself.
    return hkdf(shared, directMessageLabel, keySize);
}

Bytes E2ECrypto::aesGCMEncrypt(ByteView plaintext, ByteView key) {
    if (key.size() != keySize) throw E2ECryptoError::invalidKeySize();
    return crypto::aeadSealCombined(crypto::AeadAlgorithm::aes256Gcm, key, plaintext);
}

Bytes E2ECrypto::aesGCMDecrypt(ByteView combined, ByteView key) {
    if (key.size() != keySize) throw E2ECryptoError::invalidKeySize();
    // 28 is a 12-byte nonce plus a 16-byte tag, so an empty plaintext seals to exactly the minimum
    // and passes.
    if (combined.size() < minimumCombinedSize) throw E2ECryptoError::decryptionFailed();
    try {
        return crypto::aeadOpenCombined(crypto::AeadAlgorithm::aes256Gcm, key, combined);
    } catch (const CryptoError&) {
        throw E2ECryptoError::decryptionFailed();
    }
}

Bytes E2ECrypto::eciesWrap(ByteView groupKey, ByteView memberPub) {
    if (groupKey.size() != keySize || memberPub.size() != keySize) throw E2ECryptoError::invalidKeySize();
    // A new pair for each call, so wrapping one group key twice gives different bytes. The private
    // half is not returned; the public half leads the output because the member needs it to
    // unwrap.
    crypto::X25519KeyPair ephemeral = crypto::x25519GenerateKeyPair();
    Bytes wrappingKey = hkdf(agree(ephemeral.privateKey, memberPub), groupWrapLabel, keySize);
    Bytes sealed = aesGCMEncrypt(groupKey, wrappingKey);
    Bytes out;
    // 32 bytes of public key, then 12 of nonce, 32 of sealed group key and 16 of tag make 92.
    out.reserve(wrappedKeySize);
    out.insert(out.end(), ephemeral.publicKey.begin(), ephemeral.publicKey.end());
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
}

Bytes E2ECrypto::eciesUnwrap(ByteView wrapped, ByteView myPriv) {
    // Must come before the slicing below, which takes the first 32 bytes as the sender's one-time
    // public key and the other 60 as the sealed group key.
    if (wrapped.size() != wrappedKeySize) throw E2ECryptoError::invalidWrappedKeySize();
    if (myPriv.size() != keySize) throw E2ECryptoError::invalidKeySize();
    Bytes wrappingKey = hkdf(agree(myPriv, wrapped.first(keySize)), groupWrapLabel, keySize);
    return aesGCMDecrypt(wrapped.subspan(keySize), wrappingKey);
}

} // namespace zuno
