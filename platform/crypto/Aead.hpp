#pragma once
#include <cstddef>
#include <memory>
#include <span>

#include "platform/foundation/Bytes.hpp"

namespace zuno::crypto {

// AES-256-GCM and ChaCha20-Poly1305: 32-byte key, 12-byte nonce, 16-byte tag.
enum class AeadAlgorithm { aes256Gcm, chacha20Poly1305 };

inline constexpr std::size_t aeadKeySize = 32;
inline constexpr std::size_t aeadNonceSize = 12;
inline constexpr std::size_t aeadTagSize = 16;

// Appends ciphertext then tag to `out`. Throws CryptoError(invalidKeySize / invalidNonceSize).
void aeadSealAppend(AeadAlgorithm alg, ByteView key, ByteView nonce, ByteView plaintext, ByteView aad,
                    Bytes& out);

// Opens ciphertext followed by its tag and appends the plaintext to `out` (left unchanged on
// failure). Throws CryptoError(invalidKeySize / invalidNonceSize / authenticationFailure).
void aeadOpenAppend(AeadAlgorithm alg, ByteView key, ByteView nonce, ByteView ciphertextAndTag, ByteView aad,
                    Bytes& out);

// Combined form: nonce (12), ciphertext, tag (16). Sealing draws a fresh random nonce.
Bytes aeadSealCombined(AeadAlgorithm alg, ByteView key, ByteView plaintext, ByteView aad = {});
// Throws CryptoError(authenticationFailure) for input shorter than 28 bytes or a bad tag.
Bytes aeadOpenCombined(AeadAlgorithm alg, ByteView key, ByteView combined, ByteView aad = {});

// One key, many messages: the cipher context and key schedule are set up once and each message
// only sets its nonce, for streams of many sealed pieces under one key. Not thread-safe.
class AeadStream {
public:
    // Throws CryptoError(invalidKeySize).
    AeadStream(AeadAlgorithm alg, ByteView key);
    ~AeadStream();
    AeadStream(AeadStream&&) noexcept;
    AeadStream& operator=(AeadStream&&) noexcept;

    // Seals `plaintext` into `out` (ciphertext, then the 16-byte tag); `out` holds exactly
    // plaintext.size() + 16 bytes and may start at plaintext.data() (in place).
    // Throws CryptoError(invalidNonceSize / internal).
    void seal(ByteView nonce, ByteView plaintext, std::span<std::uint8_t> out);

    // Opens ciphertext followed by its tag into `out` (exactly the ciphertext size; may start at
    // ciphertextAndTag.data()). On failure `out` is wiped and CryptoError(authenticationFailure)
    // is thrown (invalidNonceSize for a bad nonce).
    void open(ByteView nonce, ByteView ciphertextAndTag, std::span<std::uint8_t> out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace zuno::crypto
