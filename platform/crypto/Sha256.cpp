/*
 * Computes SHA-256 with OpenSSL, either in one call or piece by piece through a hasher. Both share
 * a digest fetched once per process. A hasher is initialised on construction, takes updates in
 * message order and is finished once, since nothing here restarts it.
 */
#include "platform/crypto/Sha256.hpp"

#include <openssl/evp.h>

#include "platform/crypto/CryptoError.hpp"

namespace zuno::crypto {

namespace {

// Fetched once: the implicit fetch behind EVP_sha256() on every init costs more than hashing a
// short message.
const EVP_MD* sha256Md() {
    // A failed fetch stays null, so later calls throw as well.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!md) throw CryptoError(CryptoError::Code::internal);
    return md;
}

} // namespace

struct Sha256Hasher::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    // If this throws, the already built state_ still frees the context.
    if (!state_->ctx || EVP_DigestInit_ex2(state_->ctx, sha256Md(), nullptr) != 1)
        throw CryptoError(CryptoError::Code::internal);
}
Sha256Hasher::~Sha256Hasher() = default;
// A moved-from hasher has no state and may only be destroyed or assigned to.
Sha256Hasher::Sha256Hasher(Sha256Hasher&&) noexcept = default;
Sha256Hasher& Sha256Hasher::operator=(Sha256Hasher&&) noexcept = default;

void Sha256Hasher::update(ByteView data) {
    if (EVP_DigestUpdate(state_->ctx, data.data(), data.size()) != 1) throw CryptoError(CryptoError::Code::internal);
}

Sha256Digest Sha256Hasher::finish() {
    Sha256Digest d{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(state_->ctx, d.data(), &len) != 1 || len != d.size())
        throw CryptoError(CryptoError::Code::internal);
    return d;
}

Sha256Digest sha256(ByteView data) {
    Sha256Digest d{};
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), d.data(), &len, sha256Md(), nullptr) != 1 || len != d.size())
        throw CryptoError(CryptoError::Code::internal);
    return d;
}

} // namespace zuno::crypto
