/*
 * Checks the end-to-end key chain against fixed vectors: a passphrase and user id give a seed, the
 * seed gives an identity key pair, and two key pairs give one shared direct key. The same identity
 * keys also wrap and unwrap group keys, and sealing is tested on its own with arbitrary 32-byte
 * keys. Seed derivation is a coroutine, so those tests have to drive the main executor until it
 * finishes, while the other operations are plain calls. Refusals are compared by error case,
 * including which check wins when several inputs are wrong.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2ECryptoError.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {
namespace {

using Case = E2ECryptoError::Case;

// Gives the case of a thrown E2ECryptoError, or nullopt when the call succeeds, so an unexpected
// success shows up as a mismatch. Other exceptions are not caught here.
template <class F>
std::optional<Case> caseOf(F&& f) {
    try {
        f();
    } catch (const E2ECryptoError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Vectors computed with an independent implementation (Argon2id, HKDF, X25519 and AES-GCM of
// another library) from the algorithm descriptions: passphrase "correct horse ☃" for user 42,
// and the empty passphrase for user -7.
const char* const seed42 = "edc92e5beee6494c6040ba7afd258a005ed8266b73322764c74be6603c1ead91";
const char* const seedMinus7 = "fc52101e50296b1a7a2eda03da00243878a0204b41004cf8319a79aca7fd60d5";
// The check value is 8 bytes long, hence 16 hex digits.
const char* const check42 = "76dbc59e0187f43a";
const char* const priv42 = "a12a39de6c2474fbd55c694070ea30ec25951a7abc517907fcf677132ba26c8e";
const char* const pub42 = "958c372a6cf4b5c61b5d31cd57b08578e86e9b8ec26d19f0521037f411410860";
const char* const privMinus7 = "5098e0d3f2fb24afcc390a4f3cbbd5fae66245cd90a8f7db188d18132029a71b";
const char* const pubMinus7 = "95124253165f5d5f33ae699af9730f9c09ac44284aa1e24a975bf6ca09c35f14";
// One value serves both directions: the private key of user 42 with the public key of user -7, and
// the reverse.
const char* const dmKey = "0f186fc06fc06dc0c7d64bb90a68f1a844ded723069a38c8108272764e1827ec";
// The group key 0x5a * 32 wrapped for pub42 with ephemeral private key 01..20 and nonce 00..0b.
const char* const wrappedFor42 =
    "07a37cbc142093c8b755dc1b10e86cb426374ad16aa853ed0bdfc0b2b86d1c7c000102030405060708090a0baa6c1249282dbd354947e41f"
    "9ab5cee8ffb612e5626a4a29e3c606cb6fd1ae601639b73c12e796d964934037881c4ae3";

// Runs the derivation to its end from ordinary blocking code. The completion handler stores either
// the seed or the exception, and runUntil drives the main executor until the handler has set done
// or 60 seconds have passed.
Bytes runSeed(std::string passphrase, std::int64_t userID, crypto::Argon2idParams params = {}) {
    std::optional<Bytes> seed;
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(mainExecutor(), E2ECrypto::deriveSeed(std::move(passphrase), userID, params),
                   [&](std::exception_ptr e, Bytes s) {
                       error = e;
                       // On failure the result argument is only a default value, so it is stored
                       // just when there is no exception.
                       if (!e) seed = std::move(s);
                       done = true;
                   });
    EXPECT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(60)));
    // The exception is rethrown on the caller's side, after the loop has returned, so that tests
    // can catch it as if the call had been synchronous.
    if (error) std::rethrow_exception(error);
    return seed.value_or(Bytes());
}

// Two real derivations (128 MiB each): the vectors, negative ids, the empty passphrase, and
// that the hash leaves the main executor free while it runs.
TEST(E2ECryptoSeed, DerivesKnownSeedsOffTheMainExecutor) {
    std::optional<Bytes> seed;
    // Starts as false, so the test also fails if the posted handler does not run before the seed
    // arrives.
    bool mainRanMeanwhile = false;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id resumedOn;
    // The lambda is handed over uncalled, so co_spawn keeps the closure alive for as long as the
    // coroutine uses its captures.
    asio::co_spawn(
        mainExecutor(),
        [&]() -> Task<void> {
            seed = co_await E2ECrypto::deriveSeed("correct horse \u2603", 42);
            resumedOn = std::this_thread::get_id();
        },
        asio::detached);
    // Queued behind the start of the coroutine on the same executor. If the hash ran on the main
    // executor, the seed would be set before this handler got its turn, and the flag would stay
    // false.
    asio::post(mainExecutor(), [&] { mainRanMeanwhile = !seed.has_value(); });
    ASSERT_TRUE(runUntil([&] { return seed.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(mainRanMeanwhile);
    // After the co_await the coroutine must be back on the thread that drives the main executor,
    // not on the one that did the hashing.
    EXPECT_EQ(resumedOn, mainThread);
    EXPECT_EQ(toHex(*seed), seed42);

    EXPECT_EQ(toHex(runSeed("", -7)), seedMinus7);
}

TEST(E2ECryptoSeed, LibraryFailureCarriesItsCode) {
    try {
        // The library refuses these parameters, and runSeed rethrows the error out of the
        // coroutine, so the FAIL line is reached only if the derivation wrongly succeeds.
        runSeed("pw", 1, crypto::Argon2idParams{1, 1, 4});
        FAIL() << "expected argon2Failed";
    } catch (const E2ECryptoError& e) {
        EXPECT_EQ(e.kind(), Case::argon2Failed);
        EXPECT_EQ(e.argon2Code(), -14); // memory too little
    }
}

TEST(E2ECryptoKeys, SeedCheckIdentityAndDirectKeysMatchVectors) {
    const Bytes seedA = fromHex(seed42), seedB = fromHex(seedMinus7);
    EXPECT_EQ(toHex(E2ECrypto::seedCheck(seedA)), check42);
    // Any seed length gives 8 bytes.
    EXPECT_EQ(E2ECrypto::seedCheck({}).size(), 8u);
    EXPECT_EQ(E2ECrypto::seedCheck(Bytes(5, 1)).size(), 8u);

    const auto a = E2ECrypto::deriveIdentityKeyPair(seedA);
    const auto b = E2ECrypto::deriveIdentityKeyPair(seedB);
    EXPECT_EQ(toHex(a.priv), priv42);
    EXPECT_EQ(toHex(a.pub), pub42);
    EXPECT_EQ(toHex(b.priv), privMinus7);
    EXPECT_EQ(toHex(b.pub), pubMinus7);
    EXPECT_EQ(E2ECrypto::deriveIdentityKeyPair(seedA), a);

    // Each side combines its own private key with the other's public key, and both must reach the
    // same session key without exchanging it.
    EXPECT_EQ(toHex(E2ECrypto::deriveDMSessionKey(a.priv, b.pub)), dmKey);
    EXPECT_EQ(toHex(E2ECrypto::deriveDMSessionKey(b.priv, a.pub)), dmKey);
}

TEST(E2ECryptoKeys, DirectKeyRefusesBadKeys) {
    const Bytes good(32, 1);
    // Tries an empty key and the lengths on either side of 32, first as the private key and then
    // as the peer key. The other argument stays valid, so the refusal can be pinned on one of
    // them.
    for (std::size_t n : {0u, 31u, 33u}) {
        EXPECT_EQ(caseOf([&] { E2ECrypto::deriveDMSessionKey(Bytes(n, 1), good); }), Case::invalidKeySize) << n;
        EXPECT_EQ(caseOf([&] { E2ECrypto::deriveDMSessionKey(good, Bytes(n, 1)); }), Case::invalidKeySize) << n;
    }
    // A low-order peer key gives no usable secret.
    EXPECT_EQ(caseOf([&] { E2ECrypto::deriveDMSessionKey(good, Bytes(32, 0)); }), Case::keyAgreementFailed);
}

TEST(E2ECryptoSealing, RoundTripsAndRefusesTampering) {
    const Bytes key(32, 0x42);
    const Bytes empty = E2ECrypto::aesGCMEncrypt({}, key);
    EXPECT_EQ(empty.size(), 28u);
    EXPECT_EQ(E2ECrypto::aesGCMDecrypt(empty, key), Bytes());

    const Bytes msg = bytesOf("你好, hello");
    const Bytes box = E2ECrypto::aesGCMEncrypt(msg, key);
    // The size counts UTF-8 bytes, not characters: the two Chinese characters take 6 bytes and the
    // rest 7, so the box has 12 + 13 + 16 = 41 bytes.
    EXPECT_EQ(box.size(), 12 + msg.size() + 16);
    EXPECT_NE(box, E2ECrypto::aesGCMEncrypt(msg, key));
    EXPECT_EQ(E2ECrypto::aesGCMDecrypt(box, key), msg);

    // Flips every single bit of the box, one per round: i = 13 changes bit 5 of byte 1. Nonce,
    // ciphertext and tag are therefore all shown to be covered by the authentication.
    for (std::size_t i = 0; i < box.size() * 8; ++i) {
        Bytes bad = box;
        bad[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
        EXPECT_EQ(caseOf([&] { E2ECrypto::aesGCMDecrypt(bad, key); }), Case::decryptionFailed) << "bit " << i;
    }
    EXPECT_EQ(caseOf([&] { E2ECrypto::aesGCMDecrypt(box, Bytes(32, 0x43)); }), Case::decryptionFailed);
    // One byte less than the smallest possible box of 28 is reported as a failed decryption, not
    // as a separate size error.
    EXPECT_EQ(caseOf([&] { E2ECrypto::aesGCMDecrypt(ByteView(empty).first(27), key); }), Case::decryptionFailed);
    // The key length is checked before the box length.
    EXPECT_EQ(caseOf([&] { E2ECrypto::aesGCMDecrypt(Bytes(3, 0), Bytes(31, 0)); }), Case::invalidKeySize);
    EXPECT_EQ(caseOf([&] { E2ECrypto::aesGCMEncrypt(msg, Bytes(33, 0)); }), Case::invalidKeySize);
}

TEST(E2ECryptoWrapping, UnwrapsVectorAndRoundTrips) {
    const Bytes priv = fromHex(priv42), pub = fromHex(pub42);
    // Wrapping is randomised and cannot be compared with a vector, so the fixed vector is checked
    // in the unwrapping direction only.
    EXPECT_EQ(E2ECrypto::eciesUnwrap(fromHex(wrappedFor42), priv), Bytes(32, 0x5a));

    const Bytes groupKey(32, 0x17);
    const Bytes w1 = E2ECrypto::eciesWrap(groupKey, pub);
    const Bytes w2 = E2ECrypto::eciesWrap(groupKey, pub);
    // The 92 bytes are a 32-byte ephemeral public key, a 12-byte nonce, the 32-byte encrypted
    // group key and a 16-byte tag.
    EXPECT_EQ(w1.size(), 92u);
    EXPECT_NE(w1, w2);
    EXPECT_NE(Bytes(w1.begin(), w1.begin() + 32), Bytes(w2.begin(), w2.begin() + 32)); // fresh ephemeral key
    EXPECT_EQ(E2ECrypto::eciesUnwrap(w1, priv), groupKey);
    EXPECT_EQ(E2ECrypto::eciesUnwrap(w2, priv), groupKey);

    // Another member's private key does not open it.
    EXPECT_EQ(caseOf([&] { E2ECrypto::eciesUnwrap(w1, fromHex(privMinus7)); }), Case::decryptionFailed);
    Bytes tampered = w1;
    // Offset 40 lies in the nonce, which fills bytes 32 to 43, so the key agreement still succeeds
    // and the decryption is what fails.
    tampered[40] ^= 1;
    EXPECT_EQ(caseOf([&] { E2ECrypto::eciesUnwrap(tampered, priv); }), Case::decryptionFailed);
}

TEST(E2ECryptoWrapping, SizeChecksComeFirstAndInOrder) {
    const Bytes priv = fromHex(priv42);
    struct Row {
        std::size_t wrapped, priv;
        Case expected;
    } rows[] = {
        {91, 32, Case::invalidWrappedKeySize}, {93, 32, Case::invalidWrappedKeySize},
        {91, 5, Case::invalidWrappedKeySize},  // wrapped length wins over a bad private key
        {92, 31, Case::invalidKeySize},        {92, 33, Case::invalidKeySize},
    };
    for (const auto& r : rows)
        EXPECT_EQ(caseOf([&] { E2ECrypto::eciesUnwrap(Bytes(r.wrapped, 1), Bytes(r.priv, 1)); }), r.expected)
            << r.wrapped << "/" << r.priv;
    // A wrapped key whose ephemeral half is a low-order point.
    Bytes lowOrder(92, 0);
    // Both lengths are valid here, so the size checks pass and the error comes from the key
    // agreement, before any decryption.
    EXPECT_EQ(caseOf([&] { E2ECrypto::eciesUnwrap(lowOrder, priv); }), Case::keyAgreementFailed);

    // Wrapping checks the group key and the recipient's public key separately: first a group key
    // one byte short, then a public key one byte long.
    EXPECT_EQ(caseOf([&] { E2ECrypto::eciesWrap(Bytes(31, 1), fromHex(pub42)); }), Case::invalidKeySize);
    EXPECT_EQ(caseOf([&] { E2ECrypto::eciesWrap(Bytes(32, 1), Bytes(33, 1)); }), Case::invalidKeySize);
    EXPECT_EQ(caseOf([&] { E2ECrypto::eciesWrap(Bytes(32, 1), Bytes(32, 0)); }), Case::keyAgreementFailed);
}

} // namespace
} // namespace zuno
