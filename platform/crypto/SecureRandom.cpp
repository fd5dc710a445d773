#include "platform/crypto/SecureRandom.hpp"

#include <openssl/rand.h>

#include <climits>

#include "platform/crypto/CryptoError.hpp"

namespace zuno::crypto {

void fillRandom(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        std::size_t n = std::min<std::size_t>(out.size() - done, INT_MAX);
        if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) throw CryptoError(CryptoError::Code::randomFailure);
        done += n;
    }
}

Bytes randomBytes(std::size_t count) {
    Bytes b(count);
    fillRandom(b);
    return b;
}

std::uint64_t randomUInt64() {
    std::uint8_t b[8];
    fillRandom(b);
    std::uint64_t v = 0;
    for (auto x : b) v = (v << 8) | x;
    return v;
}

} // namespace zuno::crypto
