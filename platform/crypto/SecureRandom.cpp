#include "platform/crypto/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>

#include "platform/crypto/CryptoError.hpp"

namespace zuno::crypto {

// Straight from the kernel: a message's nonce costs one system call, where the library's own
// generator ran a cold path of several ciphers on each send. A long request may come in parts.
void fillRandom(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CryptoError(CryptoError::Code::randomFailure);
        }
        done += static_cast<std::size_t>(n);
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
