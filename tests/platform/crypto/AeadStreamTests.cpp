#include <gtest/gtest.h>

#include <vector>

#include "platform/crypto/Aead.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "tests/platform/crypto/CryptoErrorCode.hpp"

namespace zuno::crypto {
namespace {

using Code = CryptoError::Code;

Bytes message(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 31);
    return out;
}

// One stream seals and opens many messages under one key, each exactly as the one-shot calls
// would, in place, and keeps working after a message that fails to open.
TEST(AeadStream, ManyMessagesMatchTheOneShotCalls) {
    for (auto alg : {AeadAlgorithm::aes256Gcm, AeadAlgorithm::chacha20Poly1305}) {
        SCOPED_TRACE(static_cast<int>(alg));
        const Bytes key = message(32, 7);
        AeadStream stream(alg, key);
        const std::vector<std::size_t> sizes = {0, 1, 15, 16, 4096 + 3, 70000};
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            Bytes nonce = message(12, static_cast<std::uint8_t>(i));
            const Bytes plain = message(sizes[i], static_cast<std::uint8_t>(100 + i));
            Bytes expected;
            aeadSealAppend(alg, key, nonce, plain, {}, expected);

            // Sealed in place: the plaintext's own buffer, with room for the tag.
            Bytes buffer = plain;
            buffer.resize(plain.size() + aeadTagSize);
            stream.seal(nonce, ByteView(buffer.data(), plain.size()), buffer);
            EXPECT_EQ(buffer, expected);

            if (!plain.empty()) {
                Bytes bad = expected;
                bad[bad.size() - 1] ^= 0x40;
                Bytes out(plain.size(), 0x55);
                EXPECT_EQ(codeOf([&] { stream.open(nonce, bad, out); }), Code::authenticationFailure);
                EXPECT_EQ(out, Bytes(plain.size(), 0)) << "unauthenticated plaintext is wiped";
            }

            // Opened in place after the failure, with the same stream.
            stream.open(nonce, buffer, std::span<std::uint8_t>(buffer.data(), plain.size()));
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(plain.size())), plain);
        }
    }
}

TEST(AeadStream, SizeChecks) {
    EXPECT_EQ(codeOf([] { AeadStream(AeadAlgorithm::aes256Gcm, Bytes(31, 1)); }), Code::invalidKeySize);
    AeadStream stream(AeadAlgorithm::aes256Gcm, Bytes(32, 1));
    Bytes out(16 + 3);
    EXPECT_EQ(codeOf([&] { stream.seal(Bytes(11, 0), Bytes(3, 0), out); }), Code::invalidNonceSize);
    EXPECT_EQ(codeOf([&] { stream.open(Bytes(13, 0), out, std::span<std::uint8_t>(out.data(), 3)); }),
              Code::invalidNonceSize);
    EXPECT_EQ(codeOf([&] { stream.open(Bytes(12, 0), Bytes(15, 0), std::span<std::uint8_t>()); }),
              Code::authenticationFailure);
}

} // namespace
} // namespace zuno::crypto
