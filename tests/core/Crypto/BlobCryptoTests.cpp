/*
 * Tests authenticated encryption at two levels: a blob form that picks its own nonce, and boxes
 * sealed under a nonce given by the caller. Both use 32-byte keys, 12-byte nonces and 16-byte
 * tags, and a box in combined form can be opened by the blob functions. Failures are compared by
 * error code, which separates inputs of the wrong size from data that does not authenticate. A
 * hash check and an equality check on the error type close the suite.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Crypto/CryptoPrimitives.hpp"
#include "core/Crypto/ZunoCryptoError.hpp"
#include "platform/crypto/CryptoError.hpp"

namespace zuno {
namespace {

using Code = CryptoError::Code;

// Turns a thrown CryptoError into its code so that it can be compared. A call that returns
// normally gives nullopt, which equals no code and fails the expectation; exceptions outside
// CryptoError pass through to the test.
template <class F>
std::optional<Code> codeOf(F&& f) {
    try {
        f();
    } catch (const CryptoError& e) {
        return e.code();
    }
    return std::nullopt;
}

TEST(ChaChaBlobCrypto, SealsAndOpensBlobs) {
    const Bytes key = ChaChaBlobCrypto::generateContentKey();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_NE(key, ChaChaBlobCrypto::generateContentKey());

    const Bytes empty = ChaChaBlobCrypto::encrypt({}, key);
    // Sealing adds 12 bytes of nonce and 16 of tag, so even an empty blob takes 28 bytes.
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_EQ(ChaChaBlobCrypto::decrypt(empty, key), Bytes());

    Bytes blob(3000);
    // The cast keeps the low eight bits, so the pattern wraps: index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes sealed = ChaChaBlobCrypto::encrypt(blob, key);
    EXPECT_EQ(sealed.size(), blob.size() + 28);
    // The same blob and key must not give the same output twice, so the nonce has to change
    // between calls.
    EXPECT_NE(sealed, ChaChaBlobCrypto::encrypt(blob, key));
    EXPECT_EQ(ChaChaBlobCrypto::decrypt(sealed, key), blob);
}

TEST(ChaChaBlobCrypto, RefusesWrongKeyTamperingAndShortInput) {
    const Bytes key(32, 1);
    const Bytes sealed = ChaChaBlobCrypto::encrypt(bytesOf("photo bytes"), key);
    EXPECT_EQ(codeOf([&] { ChaChaBlobCrypto::decrypt(sealed, Bytes(32, 2)); }), Code::authenticationFailure);
    // The 11-byte text seals to 39 bytes, and one bit is flipped in each of them in turn, which
    // covers nonce, ciphertext and tag.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes bad = sealed;
        bad[i] ^= 0x80;
        EXPECT_EQ(codeOf([&] { ChaChaBlobCrypto::decrypt(bad, key); }), Code::authenticationFailure) << i;
    }
    // At 27 bytes the input cannot hold even a nonce and a tag, and this is reported as an
    // authentication failure, not as a size error.
    EXPECT_EQ(codeOf([&] { ChaChaBlobCrypto::decrypt(ByteView(sealed).first(27), key); }), Code::authenticationFailure);
    EXPECT_EQ(codeOf([&] { ChaChaBlobCrypto::encrypt(bytesOf("x"), Bytes(16, 1)); }), Code::invalidKeySize);
}

TEST(CryptoPrimitives, ExplicitNonceBoxes) {
    const Bytes key(32, 9), nonce(12, 3);
    const Bytes msg = bytesOf("sealed with a chosen nonce");
    const ZunoSealedBox box = CryptoPrimitives::encryptChaChaPoly(msg, key, nonce);
    EXPECT_EQ(box.nonce, nonce);
    EXPECT_EQ(box.ciphertext.size(), msg.size());
    EXPECT_EQ(box.tag.size(), 16u);
    EXPECT_EQ(box, CryptoPrimitives::encryptChaChaPoly(msg, key, nonce)); // deterministic
    EXPECT_NE(box, CryptoPrimitives::encryptChaChaPoly(msg, key, Bytes(12, 4)));
    EXPECT_EQ(CryptoPrimitives::decryptChaChaPoly(box, key), msg);

    // The combined form is the blob format.
    const Bytes combined = box.combined();
    EXPECT_EQ(combined.size(), 12 + msg.size() + 16);
    EXPECT_EQ(ChaChaBlobCrypto::decrypt(combined, key), msg);

    struct Row {
        const char* name;
        std::size_t key, nonce;
        Code expected;
    } rows[] = {{"nonce 11", 32, 11, Code::invalidNonceSize},
                {"nonce 13", 32, 13, Code::invalidNonceSize},
                {"key 16", 16, 12, Code::invalidKeySize}};
    // Each row has just one wrong size, so the expected code can only come from that argument.
    for (const auto& r : rows)
        EXPECT_EQ(codeOf([&] { CryptoPrimitives::encryptChaChaPoly(msg, Bytes(r.key, 1), Bytes(r.nonce, 1)); }),
                  r.expected)
            << r.name;

    ZunoSealedBox forged = box;
    forged.tag[0] ^= 1;
    EXPECT_EQ(codeOf([&] { CryptoPrimitives::decryptChaChaPoly(forged, key); }), Code::authenticationFailure);
    // A 15-byte tag counts as an authentication failure, while the 13-byte nonce below is a size
    // error.
    ZunoSealedBox shortTag = box;
    shortTag.tag.pop_back();
    EXPECT_EQ(codeOf([&] { CryptoPrimitives::decryptChaChaPoly(shortTag, key); }), Code::authenticationFailure);
    ZunoSealedBox badNonce = box;
    badNonce.nonce.push_back(0);
    EXPECT_EQ(codeOf([&] { CryptoPrimitives::decryptChaChaPoly(badNonce, key); }), Code::invalidNonceSize);
}

TEST(CryptoPrimitives, Sha256Hex) {
    EXPECT_EQ(CryptoPrimitives::sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string h = CryptoPrimitives::sha256Hex(Bytes(1000, 0xff));
    EXPECT_EQ(h.size(), 64u);
    // npos means that no character outside the lowercase hex digits was found.
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ZunoCryptoError(ZunoCryptoError::Case::invalidCiphertext),
              ZunoCryptoError(ZunoCryptoError::Case::invalidCiphertext));
}

} // namespace
} // namespace zuno
