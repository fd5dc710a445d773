/*
 * Checks the crypto wrappers against published test vectors, then against input they have to
 * refuse. Keys, messages and results are written as hex and converted with fromHex and toHex,
 * which keeps failures readable. The wrappers report refusal in different ways: key agreement and
 * authenticated encryption throw a CryptoError whose code is read through codeOf, signature checks
 * return false, Base64 decoding returns an empty optional, and Argon2id returns a number. Where
 * output is random, the tests check round trips, sizes and inequality instead of fixed values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/Aead.hpp"
#include "platform/crypto/Argon2id.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "tests/platform/crypto/CryptoErrorCode.hpp"
#include "platform/crypto/Ed25519.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/Hmac.hpp"
#include "platform/crypto/SecureRandom.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/X25519.hpp"

namespace zuno::crypto {
namespace {

using Code = CryptoError::Code;

// RFC 7748 section 5.2 (one scalar multiplication) and section 6.1 (Alice and Bob).
TEST(X25519, KnownAnswers) {
    EXPECT_EQ(toHex(x25519SharedSecret(fromHex("a54f4c828768a77796d343651b334a1868cc800ff7302462a754596d7106aaec"),
                                       fromHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"))),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");

    const Bytes alicePriv = fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const Bytes bobPriv = fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const Bytes alicePub = x25519PublicKey(alicePriv);
    const Bytes bobPub = x25519PublicKey(bobPriv);
    EXPECT_EQ(toHex(alicePub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(toHex(bobPub), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side combines its own private key with the other's public key, and both must arrive at
    // the same secret.
    EXPECT_EQ(toHex(x25519SharedSecret(alicePriv, bobPub)), shared);
    EXPECT_EQ(toHex(x25519SharedSecret(bobPriv, alicePub)), shared);
}

TEST(X25519, RefusesWrongSizesAndLowOrderPoints) {
    // Any 32 bytes serve as a private key, because X25519 fixes the bits it needs when it uses the
    // scalar. That is why only the length is refused for private keys, while a public key of the
    // right length can still be refused as invalidKey.
    const Bytes priv(32, 7);
    EXPECT_EQ(codeOf([&] { x25519PublicKey(Bytes(31, 1)); }), Code::invalidKeySize);
    EXPECT_EQ(codeOf([&] { x25519SharedSecret(priv, Bytes(33, 1)); }), Code::invalidKeySize);
    EXPECT_EQ(codeOf([&] { x25519SharedSecret(Bytes(), x25519PublicKey(priv)); }), Code::invalidKeySize);
    // The zero point and the point of order 8 would give an all-zero secret.
    for (const char* lowOrder : {"0000000000000000000000000000000000000000000000000000000000000000",
                                 "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"})
        EXPECT_EQ(codeOf([&] { x25519SharedSecret(priv, fromHex(lowOrder)); }), Code::invalidKey) << lowOrder;

    auto a = x25519GenerateKeyPair();
    auto b = x25519GenerateKeyPair();
    EXPECT_NE(a.privateKey, b.privateKey);
    // Generated keys have no known answer, so the pair is checked against itself: the public half
    // must be the one derived from the private half.
    EXPECT_EQ(a.publicKey, x25519PublicKey(a.privateKey));
    EXPECT_EQ(x25519SharedSecret(a.privateKey, b.publicKey), x25519SharedSecret(b.privateKey, a.publicKey));
}

// RFC 5869 test cases 1 and 3 (the empty salt and info case).
TEST(Hkdf, Rfc5869Vectors) {
    const Bytes ikm(22, 0x0b);
    // 42 bytes are more than one SHA-256 output of 32, so the expansion has to run a second round
    // and cut it to 10 bytes.
    EXPECT_EQ(toHex(hkdfSha256(ikm, fromHex("000102030405060708090a0b0c"), fromHex("f0f1f2f3f4f5f6f7f8f9"), 42)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    EXPECT_EQ(toHex(hkdfSha256(ikm, {}, {}, 42)),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
    // A short output is the prefix of a longer one.
    EXPECT_EQ(toHex(hkdfSha256(ikm, {}, {}, 8)), "8da4e775a563c18f");
}

// One known answer. The fields from key to tag are hex text, an empty string stands for no bytes,
// and the tag is kept apart from the ciphertext although sealing writes the two one after the
// other.
struct AeadVector {
    const char* name;
    AeadAlgorithm alg;
    const char* key;
    const char* nonce;
    const char* aad;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

// NIST GCM test cases 13, 14 and 16 (256-bit key) and RFC 8439 section 2.8.2.
const AeadVector aeadVectors[] = {
    {"gcm13", AeadAlgorithm::aes256Gcm, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"gcm14", AeadAlgorithm::aes256Gcm, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
     "d0d1c8a799996bf0265b98b5d48ab919"},
    {"gcm16", AeadAlgorithm::aes256Gcm, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888", "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
     "ba637b39",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
     "bcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
    {"rfc8439", AeadAlgorithm::chacha20Poly1305, "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f",
     "070000004041424344454647", "50515253c0c1c2c3c4c5c6c7",
     "4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739393a204966204920636f756c64206f66"
     "66657220796f75206f6e6c79206f6e652074697020666f7220746865206675747572652c2073756e73637265656e20776f756c64206265"
     "2069742e",
     "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b29"
     "05d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b"
     "6116",
     "1ae10b594f09e26a7e902ecbd0600691"},
};

TEST(Aead, KnownAnswersSealAndOpen) {
    for (const auto& v : aeadVectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = fromHex(v.key), nonce = fromHex(v.nonce), aad = fromHex(v.aad), pt = fromHex(v.plaintext);
        Bytes sealed = {0xAA}; // appends after what is there
        aeadSealAppend(v.alg, key, nonce, pt, aad, sealed);
        // Sealing appends the ciphertext and then the 16-byte tag. The nonce is not part of this
        // form, so whoever opens it has to supply the same one again.
        EXPECT_EQ(toHex(sealed), std::string("aa") + v.ciphertext + v.tag);

        Bytes opened;
        // Skips the 0xAA byte that was there before sealing; it is not part of the box.
        aeadOpenAppend(v.alg, key, nonce, ByteView(sealed).subspan(1), aad, opened);
        EXPECT_EQ(opened, pt);

        // Any flipped bit in ciphertext or tag, or different associated data, is refused.
        for (std::size_t i = 1; i < sealed.size(); ++i) {
            // Each pass damages one byte of a fresh copy. Index i counts from the 0xAA prefix,
            // hence i - 1 in the copy. With an empty plaintext the 16 passes all hit the tag; the
            // 60-byte message gets 76 passes.
            Bytes bad(sealed.begin() + 1, sealed.end());
            bad[i - 1] ^= 0x01;
            Bytes out;
            EXPECT_EQ(codeOf([&] { aeadOpenAppend(v.alg, key, nonce, bad, aad, out); }), Code::authenticationFailure);
            // A refused box must add nothing to the output, so a caller never sees plaintext that
            // failed the check.
            EXPECT_TRUE(out.empty());
        }
        Bytes otherAad = aad;
        // Both algorithms pad associated data with zeros to 16 bytes, so one more zero byte leaves
        // the padded blocks of a 20-byte value unchanged. Only the authenticated length tells the
        // two apart.
        otherAad.push_back(0);
        EXPECT_EQ(codeOf([&] { aeadOpenAppend(v.alg, key, nonce, ByteView(sealed).subspan(1), otherAad, opened); }),
                  Code::authenticationFailure);
    }
}

TEST(Aead, SizeChecksAndCombinedForm) {
    for (auto alg : {AeadAlgorithm::aes256Gcm, AeadAlgorithm::chacha20Poly1305}) {
        const Bytes key(32, 3), nonce(12, 4);
        Bytes out;
        // AES-GCM as such also exists with 16-byte keys, but both algorithms offered here demand
        // 32 bytes.
        EXPECT_EQ(codeOf([&] { aeadSealAppend(alg, Bytes(16, 1), nonce, {}, {}, out); }), Code::invalidKeySize);
        EXPECT_EQ(codeOf([&] { aeadSealAppend(alg, key, Bytes(11, 1), {}, {}, out); }), Code::invalidNonceSize);
        EXPECT_EQ(codeOf([&] { aeadSealAppend(alg, key, Bytes(13, 1), {}, {}, out); }), Code::invalidNonceSize);
        // 15 bytes cannot even hold the 16-byte tag. This is reported as a failed authentication
        // and not as a size error, so callers handle short and forged boxes alike.
        EXPECT_EQ(codeOf([&] { aeadOpenAppend(alg, key, nonce, Bytes(15, 0), {}, out); }), Code::authenticationFailure);

        const Bytes msg = bytesOf("combined form");
        Bytes a = aeadSealCombined(alg, key, msg);
        Bytes b = aeadSealCombined(alg, key, msg);
        // The combined form is the 12-byte nonce, the ciphertext and the 16-byte tag: 12 + 13 + 16
        // = 41 bytes for this message.
        EXPECT_EQ(a.size(), 12 + msg.size() + 16);
        EXPECT_NE(a, b); // fresh nonce each time
        EXPECT_EQ(aeadOpenCombined(alg, key, a), msg);
        EXPECT_EQ(aeadOpenCombined(alg, key, aeadSealCombined(alg, key, {})), Bytes());
        // 27 bytes is one less than the nonce and tag together, so this is the longest input that
        // is too short. An empty message, tested just above, takes exactly 28.
        EXPECT_EQ(codeOf([&] { aeadOpenCombined(alg, key, Bytes(27, 0)); }), Code::authenticationFailure);
        // A wrong key gives the same code as a damaged box; the caller cannot tell the two apart.
        EXPECT_EQ(codeOf([&] { aeadOpenCombined(alg, Bytes(32, 9), a); }), Code::authenticationFailure);
    }
    // The two algorithms do not open each other's boxes.
    const Bytes key(32, 5);
    EXPECT_EQ(codeOf([&] {
                  // Both algorithms use the same key, nonce and tag sizes, so the box has a valid
                  // shape for the other one and only the tag check can refuse it.
                  aeadOpenCombined(AeadAlgorithm::chacha20Poly1305, key,
                                   aeadSealCombined(AeadAlgorithm::aes256Gcm, key, bytesOf("x")));
              }),
              Code::authenticationFailure);
}

// RFC 8032 section 7.1, tests 1 and 2.
TEST(Ed25519, VerifiesRfc8032Vectors) {
    struct Case {
        const char* pub;
        const char* msg;
        const char* sig;
    } cases[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2"
         "4655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
         "b00d291612bb0c00"},
    };
    for (const auto& c : cases) {
        const Bytes pub = fromHex(c.pub), msg = fromHex(c.msg), sig = fromHex(c.sig);
        EXPECT_TRUE(ed25519Verify(pub, msg, sig));
        Bytes badSig = sig;
        // Byte 10 lies in the first half of the 64-byte signature, which encodes a curve point;
        // the second half is a scalar.
        badSig[10] ^= 0x40;
        EXPECT_FALSE(ed25519Verify(pub, msg, badSig));
        Bytes badMsg = msg;
        // For the first vector this turns the empty message into a single zero byte, so empty and
        // zero must not be treated alike.
        badMsg.push_back(0);
        EXPECT_FALSE(ed25519Verify(pub, badMsg, sig));
        // A key or signature of the wrong length makes the check return false. It does not throw
        // as the X25519 functions do, so callers have a single refusal to handle.
        EXPECT_FALSE(ed25519Verify(ByteView(pub).first(31), msg, sig));
        EXPECT_FALSE(ed25519Verify(pub, msg, ByteView(sig).first(63)));
    }
}

TEST(Sha256, DigestsAndIncrementalHashingAgree) {
    EXPECT_EQ(toHex(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(toHex(sha256(bytesOf("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256Hasher h;
    h.update(bytesOf("a"));
    // An empty update between the pieces must leave the state untouched, so that the result is the
    // digest of abc above.
    h.update({});
    h.update(bytesOf("bc"));
    EXPECT_EQ(toHex(h.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// RFC 4231 test cases 1, 2 and 6 (a key longer than a block is hashed first).
TEST(Hmac, Rfc4231Vectors) {
    EXPECT_EQ(toHex(hmacSha256(Bytes(20, 0x0b), bytesOf("Hi There"))),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    // The 4-byte key is shorter than SHA-256's 64-byte block and is padded with zeros, the
    // opposite case to the 131-byte key below.
    EXPECT_EQ(toHex(hmacSha256(bytesOf("Jefe"), bytesOf("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(toHex(hmacSha256(Bytes(131, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"))),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Base64, EncodesAndDecodesStrictly) {
    // RFC 4648 section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    // The vectors grow one byte at a time and so pass through each padding form: two signs, one
    // sign and none.
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
        auto back = base64Decode(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(stringOf(*back), plain);
    }
    // All 256 byte values in order also produce the symbols + and /, which the short texts above
    // never reach. 256 is 85 * 3 + 1, so the encoded text ends in two padding signs.
    const Bytes all = [] {
        Bytes b;
        for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
        return b;
    }();
    EXPECT_EQ(base64Decode(base64Encode(all)), all);

    // The decoder must refuse missing padding, whitespace, the URL alphabet's - and _, padding
    // with too little data before it, anything after the padding, padding in the middle and bytes
    // outside ASCII. Accepting any of these would let several texts stand for the same bytes.
    for (const char* bad : {"Zg", "Zg=", "Zm9v\n", " Zm9v", "Zm9-", "Zm9_", "Z===", "====", "Zg==Zg==", "Zm=v",
                            "Zm9vYg=A", "\xc3\xa9Zm9"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(SecureRandom, FillsAndDiffers) {
    // Asking for no bytes is allowed and gives an empty result.
    EXPECT_EQ(randomBytes(0).size(), 0u);
    EXPECT_EQ(randomBytes(33).size(), 33u);
    // Two equal draws of 32 bytes have a chance of 1 in 2^256, and two equal 64-bit numbers 1 in
    // 2^64, so a match means a broken source and not bad luck.
    EXPECT_NE(randomBytes(32), randomBytes(32));
    EXPECT_NE(randomUInt64(), randomUInt64());
}

TEST(Argon2id, ReportsLibraryCodes) {
    std::uint8_t out[32];
    const std::uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Small parameters: only the wrapper is under test here.
    EXPECT_EQ(argon2idHashRaw({1, 64, 1}, bytesOf("pw"), salt, out), 0);
    // Less memory than 8 KiB per lane and a salt shorter than 8 bytes are refused with their codes.
    EXPECT_EQ(argon2idHashRaw({1, 1, 4}, bytesOf("pw"), salt, out), -14);
    // The library calls -6 ARGON2_SALT_TOO_SHORT and the -14 above ARGON2_MEMORY_TOO_LITTLE. The
    // wrapper hands such codes back unchanged instead of throwing a CryptoError, so callers must
    // compare the result with 0 before using the output.
    EXPECT_EQ(argon2idHashRaw({1, 64, 1}, bytesOf("pw"), ByteView(salt, 4), out), -6);
}

} // namespace
} // namespace zuno::crypto
