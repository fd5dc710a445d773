/*
 * Derives key bytes with OpenSSL's HKDF, running extract and expand in one call. The inputs travel
 * as a parameter array that only points at them, so they must stay alive until the derive call
 * returns. Failures throw CryptoError(internal), a length out of range included.
 */
#include "platform/crypto/Hkdf.hpp"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

#include "platform/crypto/CryptoError.hpp"

namespace zuno::crypto {

namespace {
struct KdfDeleter {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
} // namespace

Bytes hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length) {
    // HKDF numbers its 32-byte blocks with one byte, hence at most 255 * 32 = 8160.
    if (length == 0 || length > 255 * 32) throw CryptoError(CryptoError::Code::internal);
    std::unique_ptr<EVP_KDF, KdfDeleter> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) throw CryptoError(CryptoError::Code::internal);
    std::unique_ptr<EVP_KDF_CTX, KdfDeleter> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) throw CryptoError(CryptoError::Code::internal);

    // OpenSSL takes the buffers as non-const void*; it does not write them.
    static const std::uint8_t empty = 0;
    // An empty view may hold a null pointer, so it is swapped for a real address with size 0.
    auto ptr = [](ByteView v) { return const_cast<std::uint8_t*>(v.empty() ? &empty : v.data()); };
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ptr(ikm), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, ptr(salt), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, ptr(info), info.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes out(length);
    if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1) throw CryptoError(CryptoError::Code::internal);
    return out;
}

} // namespace zuno::crypto
