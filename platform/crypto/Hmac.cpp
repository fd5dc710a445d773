#include "platform/crypto/Hmac.hpp"

#include <openssl/evp.h>

#include "platform/crypto/CryptoError.hpp"

namespace zuno::crypto {

Sha256Digest hmacSha256(ByteView key, ByteView data) {
    Sha256Digest out{};
    std::size_t length = 0;
    // OpenSSL wants a key pointer even for an empty key.
    static const unsigned char none = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.empty() ? &none : key.data(), key.size(), data.data(),
                   data.size(), out.data(), out.size(), &length) ||
        length != out.size())
        throw CryptoError(CryptoError::Code::internal);
    return out;
}

} // namespace zuno::crypto
