/*
 * Wraps OpenSSL's X25519 in functions that take and return raw byte keys. Each call builds
 * short-lived OpenSSL objects from the bytes, runs its operation and lets the unique_ptr aliases
 * free them on return or throw. Failures surface as CryptoError, and no state is kept between
 * calls.
 */
#include "platform/crypto/X25519.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::crypto {

namespace {
// One deleter with an overload per OpenSSL handle type, so both aliases can share it.
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyDeleter>;

void requireSize(ByteView key) {
    if (key.size() != x25519KeySize) throw CryptoError(CryptoError::Code::invalidKeySize);
}

Pkey privateKeyOf(ByteView raw) {
    requireSize(raw);
    Pkey k(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
    if (!k) throw CryptoError(CryptoError::Code::invalidKey);
    return k;
}

Pkey publicKeyOf(ByteView raw) {
    requireSize(raw);
    Pkey k(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, raw.data(), raw.size()));
    if (!k) throw CryptoError(CryptoError::Code::invalidKey);
    return k;
}
} // namespace

Bytes x25519PublicKey(ByteView privateKey) {
    Pkey k = privateKeyOf(privateKey);
    Bytes pub(x25519KeySize);
    // len goes in as the buffer's capacity and comes back as the bytes written, so it is checked
    // along with the return code.
    std::size_t len = pub.size();
    if (EVP_PKEY_get_raw_public_key(k.get(), pub.data(), &len) != 1 || len != x25519KeySize)
        throw CryptoError(CryptoError::Code::invalidKey);
    return pub;
}

X25519KeyPair x25519GenerateKeyPair() {
    Bytes priv = randomBytes(x25519KeySize);
    Bytes pub = x25519PublicKey(priv);
    return {std::move(priv), std::move(pub)};
}

Bytes x25519SharedSecret(ByteView privateKey, ByteView peerPublicKey) {
    // Both sizes are checked before an OpenSSL object is made, so a short peer key reports
    // invalidKeySize even when the private key would be refused.
    requireSize(privateKey);
    requireSize(peerPublicKey);
    Pkey mine = privateKeyOf(privateKey);
    Pkey peer = publicKeyOf(peerPublicKey);
    PkeyCtx ctx(EVP_PKEY_CTX_new(mine.get(), nullptr));
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1) throw CryptoError(CryptoError::Code::internal);
    if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) throw CryptoError(CryptoError::Code::invalidKey);
    Bytes secret(x25519KeySize);
    std::size_t len = secret.size();
    // OpenSSL refuses an all-zero result (low-order peer point) here.
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &len) != 1 || len != x25519KeySize)
        throw CryptoError(CryptoError::Code::invalidKey);
    // Repeats the zero test on the bytes themselves, so the refusal does not rest on the library's
    // check alone.
    if (std::all_of(secret.begin(), secret.end(), [](std::uint8_t b) { return b == 0; }))
        throw CryptoError(CryptoError::Code::invalidKey);
    return secret;
}

} // namespace zuno::crypto
