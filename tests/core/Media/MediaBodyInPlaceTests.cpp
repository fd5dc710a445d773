/*
 * Compares the two ways of reading a media body: decryptBody, which leaves its input alone, and
 * decryptBodyInPlace, which takes the body over and decrypts inside its buffer. A table of sound
 * and damaged bodies goes through both, and the copying read serves as the reference, so no
 * expected error is written down per body. A last test checks that the plaintext really reuses the
 * buffer it was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/Messaging/MediaBodyCrypto.hpp"
#include "platform/crypto/Aead.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"

namespace zuno {
namespace {

constexpr std::size_t kChunkSize = MediaBodyCrypto::chunkSize;
const Bytes kBodyKey = test::patternBytes(32, 78);
const Bytes kBodyPrefix = fromHex("1112131415161718");

using Outcome = std::variant<Bytes, test::ThrownError>;

// Folds plaintext and error into one value, so a single comparison covers both success and
// failure.
template <class F>
Outcome outcomeOf(F&& f) {
    Bytes plain;
    if (auto err = test::thrownBy([&] { plain = f(); })) return *err;
    return plain;
}

// Returns the offset just past the record that starts at `at`, which is where the next one begins.
// A full first record gives 5 + 4 + 1048604 = 1048613.
std::size_t recordEnd(ByteView body, std::size_t at) {
    return at + 4 + ((std::size_t(body[at]) << 24) | (std::size_t(body[at + 1]) << 16) | (std::size_t(body[at + 2]) << 8) | body[at + 3]);
}

class MediaBodyInPlaceTest : public ::testing::Test {
protected:
    std::filesystem::path dir = paths::makeTempDirectory();

    // Reuses the same two file names on each call, relying on the writer to replace an existing
    // output.
    Bytes encrypt(ByteView plaintext) {
        test::writeFile(dir / "p", plaintext);
        MediaBodyCrypto::encryptBodyChunked(dir / "p", dir / "e", kBodyKey, kBodyPrefix);
        return test::readFile(dir / "e");
    }
};

// The decryptor opens the body it owns in that body's buffer; for every body, sound or damaged,
// that gives exactly what the copying read gives: the same plaintext or the same error.
TEST_F(MediaBodyInPlaceTest, AgreesWithTheCopyingRead) {
    std::vector<std::pair<std::string, Bytes>> bodies;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kChunkSize - 1, kChunkSize, kChunkSize + 1, 3 * kChunkSize + 12345})
        bodies.emplace_back("sound, " + std::to_string(size) + " bytes", encrypt(test::patternBytes(size, static_cast<std::uint32_t>(size))));

    const Bytes body = encrypt(test::patternBytes(2 * kChunkSize + 100, 9));
    const std::size_t r1 = recordEnd(body, 5), r2 = recordEnd(body, r1);
    auto cut = [&](std::size_t n) { return Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto flipped = [&](std::size_t at) {
        Bytes b = body;
        b[at] ^= 0x01;
        return b;
    };
    // Magic, second record, first record; the third is left out, since the wrong order already
    // shows at the start.
    Bytes swapped = cut(5);
    swapped.insert(swapped.end(), body.begin() + static_cast<std::ptrdiff_t>(r1), body.begin() + static_cast<std::ptrdiff_t>(r2));
    swapped.insert(swapped.end(), body.begin() + 5, body.begin() + static_cast<std::ptrdiff_t>(r1));
    const Bytes box = crypto::aeadSealCombined(crypto::AeadAlgorithm::aes256Gcm, kBodyKey, bytesOf("one sealed box"));
    bodies.insert(bodies.end(), {
        {"cut after the magic", cut(7)},
        {"cut at a record boundary", cut(r2)},
        {"cut inside the last record", cut(body.size() - 1)},
        {"records swapped", swapped},
        {"length field flipped", flipped(r1)},
        {"prefix flipped", flipped(5 + 4)},
        {"index flipped", flipped(r1 + 4 + 11)},
        {"ciphertext flipped in the second record", flipped(r1 + 16 + 777)},
        {"tag of the last record flipped", flipped(body.size() - 1)},
        {"single box", box},
        {"single box, tag flipped", [&] { Bytes b = box; b.back() ^= 1; return b; }()},
        {"magic only, cut", bytesOf("ZURK")},
        {"empty", {}},
    });

    for (const auto& [name, b] : bodies) {
        SCOPED_TRACE(name);
        const Outcome copying = outcomeOf([&] { return MediaBodyCrypto::decryptBody(b, kBodyKey); });
        // Works on a copy, because the call consumes its argument and b is needed again below.
        EXPECT_EQ(outcomeOf([&] { return MediaBodyCrypto::decryptBodyInPlace(Bytes(b), kBodyKey); }), copying);
        // With the size known, a shortfall is refused the same way too.
        if (const Bytes* plain = std::get_if<Bytes>(&copying)) {
            // Only bodies that opened get here, among them the one cut at a record boundary. The
            // exact size must succeed in both reads and one byte more must fail in both.
            for (std::uint64_t known : {std::uint64_t{plain->size()}, std::uint64_t{plain->size() + 1}})
                EXPECT_EQ(outcomeOf([&] { return MediaBodyCrypto::decryptBodyInPlace(Bytes(b), kBodyKey, known); }),
                          outcomeOf([&] { return MediaBodyCrypto::decryptBody(b, kBodyKey, known); }));
        }
    }
    EXPECT_EQ(outcomeOf([&] { return MediaBodyCrypto::decryptBodyInPlace(Bytes(body), Bytes(31, 1)); }),
              Outcome(test::cryptoError(CryptoError::Code::invalidKeySize)));
}

TEST_F(MediaBodyInPlaceTest, PlaintextTakesOverTheBodyBuffer) {
    const Bytes plain = test::patternBytes(2 * kChunkSize + 3, 4);
    Bytes body = encrypt(plain);
    // Taken before the move, as body no longer owns the buffer afterwards.
    const std::uint8_t* buffer = body.data();
    const Bytes out = MediaBodyCrypto::decryptBodyInPlace(std::move(body), kBodyKey, plain.size());
    EXPECT_EQ(out, plain);
    // The plaintext is 101 bytes shorter than the body (5 of magic and 32 for each of three
    // records), so it has to be shifted together and the vector shrunk without reallocating.
    EXPECT_EQ(out.data(), buffer) << "no second buffer of the body's size";
}

} // namespace
} // namespace zuno
