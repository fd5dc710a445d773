/*
 * Seals and opens messages with OpenSSL's AES-256-GCM and ChaCha20-Poly1305. The append functions
 * do the one-shot work: check sizes, build a context, feed the additional data, then the text,
 * then write or verify the tag. The combined functions wrap them and carry the nonce in front.
 * AeadStream instead keeps one context per direction and gives each message only a new nonce. In
 * both paths decrypted bytes reach the output before the tag is checked, so a failed open wipes
 * them before throwing.
 */
#include "platform/crypto/Aead.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/SecureRandom.hpp"

namespace zuno::crypto {

namespace {
using Code = CryptoError::Code;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Fetched once: an implicit fetch on every init costs more than sealing a short message.
const EVP_CIPHER* cipherOf(AeadAlgorithm alg) {
    // Both ciphers are fetched on the first call and kept for the life of the process. A failed
    // fetch stays null, so every later call for that algorithm throws too.
    static EVP_CIPHER* gcm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    static EVP_CIPHER* chacha = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    const EVP_CIPHER* c = alg == AeadAlgorithm::aes256Gcm ? gcm : chacha;
    if (!c) throw CryptoError(Code::internal);
    return c;
}

// OpenSSL gets the key and nonce as bare pointers without lengths, so a short buffer would be read
// past its end.
void checkSizes(ByteView key, ByteView nonce) {
    if (key.size() != aeadKeySize) throw CryptoError(Code::invalidKeySize);
    if (nonce.size() != aeadNonceSize) throw CryptoError(Code::invalidNonceSize);
}

CipherCtx makeContext(AeadAlgorithm alg, ByteView key, ByteView nonce, bool encrypt) {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw CryptoError(Code::internal);
    // Both ciphers default to a 12-byte IV, so key and IV go in with the first call.
    if (EVP_CipherInit_ex2(ctx.get(), cipherOf(alg), key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1)
        throw CryptoError(Code::internal);
    return ctx;
}

// Feeds `in` in pieces that fit an int, writing to `out`.
bool update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, const std::uint8_t* in, std::size_t size) {
    while (size > 0) {
        // A piece is at most 1073741823 bytes: a 3 GiB input takes four calls, the last with 3
        // bytes.
        int n = static_cast<int>(std::min<std::size_t>(size, INT_MAX / 2));
        int written = 0;
        if (EVP_CipherUpdate(ctx, out, &written, in, n) != 1) return false;
        // A null `out` marks additional data, which is authenticated but yields no output.
        if (out) out += written;
        in += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

void aeadSealAppend(AeadAlgorithm alg, ByteView key, ByteView nonce, ByteView plaintext, ByteView aad, Bytes& out) {
    checkSizes(key, nonce);
    CipherCtx ctx = makeContext(alg, key, nonce, true);
    // Additional data must go in before any text; the open side has to feed the same bytes or the
    // tag will not match.
    if (!aad.empty() && !update(ctx.get(), nullptr, aad.data(), aad.size())) throw CryptoError(Code::internal);
    // An offset, since the resize may move the buffer; for that reason no input may view into
    // `out` unless its capacity already suffices. With 12 bytes present and 5 of plaintext,
    // ciphertext starts at 12, the tag at 17, and the size becomes 33.
    const std::size_t start = out.size();
    out.resize(start + plaintext.size() + aeadTagSize);
    int finalLen = 0;
    // The tag exists only after the final step, which writes no bytes for these ciphers, so the
    // tag's place can serve as its output pointer.
    if (!update(ctx.get(), out.data() + start, plaintext.data(), plaintext.size()) ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + start + plaintext.size(), &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(aeadTagSize),
                            out.data() + start + plaintext.size()) != 1) {
        out.resize(start);
        throw CryptoError(Code::internal);
    }
}

void aeadOpenAppend(AeadAlgorithm alg, ByteView key, ByteView nonce, ByteView ciphertextAndTag, ByteView aad,
                    Bytes& out) {
    checkSizes(key, nonce);
    // Also keeps the subtraction below from wrapping around.
    if (ciphertextAndTag.size() < aeadTagSize) throw CryptoError(Code::authenticationFailure);
    const std::size_t ctLen = ciphertextAndTag.size() - aeadTagSize;
    CipherCtx ctx = makeContext(alg, key, nonce, false);
    if (!aad.empty() && !update(ctx.get(), nullptr, aad.data(), aad.size())) throw CryptoError(Code::internal);
    const std::size_t start = out.size();
    out.resize(start + ctLen);
    int finalLen = 0;
    // The expected tag must be set before the final step, because that step does the comparison.
    bool ok = update(ctx.get(), out.data() + start, ciphertextAndTag.data(), ctLen) &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(aeadTagSize),
                                  const_cast<std::uint8_t*>(ciphertextAndTag.data() + ctLen)) == 1 &&
              EVP_CipherFinal_ex(ctx.get(), out.data() + start + ctLen, &finalLen) == 1;
    if (!ok) {
        // Never hand out unauthenticated plaintext.
        OPENSSL_cleanse(out.data() + start, ctLen);
        out.resize(start);
        throw CryptoError(Code::authenticationFailure);
    }
}

Bytes aeadSealCombined(AeadAlgorithm alg, ByteView key, ByteView plaintext, ByteView aad) {
    if (key.size() != aeadKeySize) throw CryptoError(Code::invalidKeySize);
    Bytes out;
    out.reserve(aeadNonceSize + plaintext.size() + aeadTagSize);
    out.resize(aeadNonceSize);
    fillRandom(out);
    // The nonce view points into `out`. It is consumed before `out` grows, and the reserved
    // capacity keeps the buffer from moving.
    aeadSealAppend(alg, key, ByteView(out.data(), aeadNonceSize), plaintext, aad, out);
    return out;
}

Bytes aeadOpenCombined(AeadAlgorithm alg, ByteView key, ByteView combined, ByteView aad) {
    if (key.size() != aeadKeySize) throw CryptoError(Code::invalidKeySize);
    // 28 bytes is a sealed empty message; 33 bytes split into nonce 12, ciphertext 5 and tag 16.
    if (combined.size() < aeadNonceSize + aeadTagSize) throw CryptoError(Code::authenticationFailure);
    Bytes out;
    out.reserve(combined.size() - aeadNonceSize - aeadTagSize);
    aeadOpenAppend(alg, key, combined.first(aeadNonceSize), combined.subspan(aeadNonceSize), aad, out);
    return out;
}

// Sealing and opening have separate contexts, so they can alternate without rebuilding a key
// schedule. The key copy stays because either context may be built later, and it is wiped on
// destruction.
struct AeadStream::State {
    CipherCtx seal{nullptr, &EVP_CIPHER_CTX_free};
    CipherCtx open{nullptr, &EVP_CIPHER_CTX_free};
    AeadAlgorithm alg;
    std::uint8_t key[aeadKeySize];

    ~State() { OPENSSL_cleanse(key, sizeof key); }

    // The key schedule is built on first use per direction; later messages only reset the nonce.
    EVP_CIPHER_CTX* context(bool encrypt, ByteView nonce) {
        CipherCtx& ctx = encrypt ? seal : open;
        const bool fresh = !ctx;
        if (fresh) ctx = CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        if (!ctx) throw CryptoError(Code::internal);
        // A null cipher and key tell OpenSSL to keep those already in the context and take only
        // the nonce.
        const int ok = fresh ? EVP_CipherInit_ex2(ctx.get(), cipherOf(alg), key, nonce.data(), encrypt ? 1 : 0, nullptr)
                             : EVP_CipherInit_ex2(ctx.get(), nullptr, nullptr, nonce.data(), encrypt ? 1 : 0, nullptr);
        if (ok != 1) {
            // Dropping the context makes the next call start afresh from the key.
            ctx.reset();
            throw CryptoError(Code::internal);
        }
        return ctx.get();
    }
};

AeadStream::AeadStream(AeadAlgorithm alg, ByteView key) : state_(std::make_unique<State>()) {
    // Must come before the copy, which would overrun the 32-byte array with a longer key.
    if (key.size() != aeadKeySize) throw CryptoError(Code::invalidKeySize);
    state_->alg = alg;
    std::copy(key.begin(), key.end(), state_->key);
}

AeadStream::~AeadStream() = default;
// A moved-from stream has no state: it may only be destroyed or assigned to.
AeadStream::AeadStream(AeadStream&&) noexcept = default;
AeadStream& AeadStream::operator=(AeadStream&&) noexcept = default;

// The caller picks the nonce and must never repeat one under the same key, as both ciphers lose
// their protection then. Nothing here tracks the nonces used.
void AeadStream::seal(ByteView nonce, ByteView plaintext, std::span<std::uint8_t> out) {
    if (nonce.size() != aeadNonceSize) throw CryptoError(Code::invalidNonceSize);
    if (out.size() != plaintext.size() + aeadTagSize) throw CryptoError(Code::internal);
    EVP_CIPHER_CTX* ctx = state_->context(true, nonce);
    std::uint8_t* tag = out.data() + plaintext.size();
    int finalLen = 0;
    if (!update(ctx, out.data(), plaintext.data(), plaintext.size()) || EVP_CipherFinal_ex(ctx, tag, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(aeadTagSize), tag) != 1)
        throw CryptoError(Code::internal);
}

void AeadStream::open(ByteView nonce, ByteView ciphertextAndTag, std::span<std::uint8_t> out) {
    if (nonce.size() != aeadNonceSize) throw CryptoError(Code::invalidNonceSize);
    if (ciphertextAndTag.size() < aeadTagSize) throw CryptoError(Code::authenticationFailure);
    const std::size_t ctLen = ciphertextAndTag.size() - aeadTagSize;
    if (out.size() != ctLen) throw CryptoError(Code::internal);
    // Copied first: `out` may overlap the input.
    std::uint8_t tag[aeadTagSize];
    std::copy_n(ciphertextAndTag.data() + ctLen, aeadTagSize, tag);
    EVP_CIPHER_CTX* ctx = state_->context(false, nonce);
    int finalLen = 0;
    const bool ok = update(ctx, out.data(), ciphertextAndTag.data(), ctLen) &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(aeadTagSize), tag) == 1 &&
                    EVP_CipherFinal_ex(ctx, out.data() + ctLen, &finalLen) == 1;
    // After opening in place the wipe also destroys the ciphertext, so the same buffer cannot be
    // tried again.
    if (!ok) {
        // Never hand out unauthenticated plaintext.
        OPENSSL_cleanse(out.data(), ctLen);
        throw CryptoError(Code::authenticationFailure);
    }
}

} // namespace zuno::crypto
