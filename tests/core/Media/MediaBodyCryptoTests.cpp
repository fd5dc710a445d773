/*
 * Checks the encrypted media body format from both sides: what encryptBodyChunked writes and what
 * decryptBody accepts or refuses. A chunked body is the magic ZURK1 followed by records, each a
 * four-byte big-endian length, a 12-byte nonce, ciphertext and a 16-byte tag; the nonce is an
 * 8-byte prefix plus the record's index. The tests take sound bodies apart with their own framing
 * walker, then cut, flip, reorder or replace pieces and compare the error with the expected one.
 * Bodies without the magic are read as a single sealed box.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/Messaging/MediaBodyCrypto.hpp"
#include "platform/crypto/Aead.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"

namespace zuno {
namespace {

using test::cryptoError;
using test::fileError;
using test::thrownBy;
using FileCode = MediaFileError::Code;
using CryptoCode = CryptoError::Code;

constexpr std::size_t MiB = MediaBodyCrypto::chunkSize;
const Bytes kKey = test::patternBytes(32, 77);
const Bytes kPrefix = fromHex("0102030405060708");

// There is no bounds check: the caller must make sure that at + 3 lies inside b.
std::uint32_t be32(ByteView b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}

struct Record {
    std::size_t offset; // of the length field
    std::size_t length; // of nonce + ciphertext + tag
};

// Walks the record framing independently of the reader under test.
std::vector<Record> recordsOf(ByteView body) {
    // Starts at 5 to skip the magic. The walk trusts the length fields and ignores one to three
    // leftover bytes, so it suits sound bodies only, and a test that cares about the end must
    // compare it with body.size() itself.
    std::vector<Record> out;
    std::size_t at = 5;
    while (at + 4 <= body.size()) {
        const std::size_t len = be32(body, at);
        out.push_back({at, len});
        at += 4 + len;
    }
    return out;
}

// Includes the four-byte length field, so the pieces can be joined again into a body without
// rebuilding any framing.
Bytes recordBytes(ByteView body, const Record& r) {
    return Bytes(body.begin() + static_cast<std::ptrdiff_t>(r.offset),
                 body.begin() + static_cast<std::ptrdiff_t>(r.offset + 4 + r.length));
}

// A record sealed by hand: lets tests build bodies the writer never makes.
Bytes handRecord(ByteView key, ByteView prefix, std::uint32_t index, ByteView plaintext) {
    // Builds the nonce as the writer does: the 8-byte prefix, then the index with its highest byte
    // first, 12 bytes together.
    Bytes nonce(prefix.begin(), prefix.end());
    for (int s = 24; s >= 0; s -= 8) nonce.push_back(static_cast<std::uint8_t>(index >> s));
    // Four bytes stay free at the front for the length, which is known only after sealing has
    // appended ciphertext and tag. The length does not count itself: for "short" it is 12 + 5 + 16
    // = 33.
    Bytes rec(4 + nonce.size());
    std::copy(nonce.begin(), nonce.end(), rec.begin() + 4);
    crypto::aeadSealAppend(crypto::AeadAlgorithm::aes256Gcm, key, nonce, plaintext, {}, rec);
    const auto len = static_cast<std::uint32_t>(rec.size() - 4);
    for (int i = 0; i < 4; ++i) rec[i] = static_cast<std::uint8_t>(len >> (24 - 8 * i));
    return rec;
}

class MediaBodyCryptoTest : public ::testing::Test {
protected:
    std::filesystem::path dir = paths::makeTempDirectory();

    // The name keeps the files of several bodies apart within one test; the key is fixed, so
    // bodies differ only by plaintext and prefix.
    Bytes encrypt(ByteView plaintext, ByteView prefix = kPrefix, const std::string& name = "body") {
        const auto src = dir / (name + ".plain");
        const auto dst = dir / (name + ".enc");
        test::writeFile(src, plaintext);
        MediaBodyCrypto::encryptBodyChunked(src, dst, kKey, prefix);
        return test::readFile(dst);
    }
};

TEST_F(MediaBodyCryptoTest, RoundTripsAndLaysOutRecordsAtChunkBoundaries) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, MiB - 1, MiB, MiB + 1, 3 * MiB + 12345}) {
        SCOPED_TRACE(size);
        const Bytes plain = test::patternBytes(size, static_cast<std::uint32_t>(size));
        const Bytes body = encrypt(plain);

        ASSERT_GE(body.size(), 5u);
        EXPECT_EQ(stringOf(ByteView(body).first(5)), "ZURK1");
        const auto records = recordsOf(body);
        // Rounds up: size 0 gives no record at all, leaving a body of just the magic; one full
        // chunk gives 1 and a byte more gives 2.
        const std::size_t expectedRecords = (size + MiB - 1) / MiB;
        ASSERT_EQ(records.size(), expectedRecords);
        std::size_t end = 5;
        for (std::size_t i = 0; i < records.size(); ++i) {
            // All records but the last carry a full chunk. For 3 * MiB + 12345 the fourth holds
            // the remaining 12345 bytes.
            const std::size_t chunk = i + 1 < records.size() ? MiB : size - i * MiB;
            EXPECT_EQ(records[i].length, chunk + 28) << "record " << i;
            const ByteView nonce = ByteView(body).subspan(records[i].offset + 4, 12);
            EXPECT_EQ(Bytes(nonce.begin(), nonce.begin() + 8), kPrefix);
            EXPECT_EQ(be32(nonce, 8), i);
            end = records[i].offset + 4 + records[i].length;
        }
        EXPECT_EQ(end, body.size()) << "no trailer after the last record";

        EXPECT_EQ(MediaBodyCrypto::decryptBody(body, kKey), plain);
        EXPECT_EQ(MediaBodyCrypto::decryptBody(body, kKey, size), plain);
        // Claiming one byte more than the records hold must fail, although each record is intact.
        EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody(body, kKey, size + 1); }), fileError(FileCode::fileReadCorruptFile));
    }
}

TEST_F(MediaBodyCryptoTest, ExactlyOneChunkAndOneMoreByteHaveTheDocumentedLengths) {
    const Bytes one = encrypt(test::patternBytes(MiB));
    ASSERT_EQ(recordsOf(one).size(), 1u);
    // One full chunk of 1048576 bytes plus 12 for the nonce and 16 for the tag.
    EXPECT_EQ(be32(one, 5), 1048604u);

    const Bytes two = encrypt(test::patternBytes(MiB + 1));
    const auto r = recordsOf(two);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(be32(two, r[0].offset), 1048604u);
    EXPECT_EQ(be32(two, r[1].offset), 29u);
    EXPECT_EQ(toHex(ByteView(two).subspan(r[0].offset + 4 + 8, 4)), "00000000");
    EXPECT_EQ(toHex(ByteView(two).subspan(r[1].offset + 4 + 8, 4)), "00000001");
}

TEST_F(MediaBodyCryptoTest, BodyFileIsPrivateAndReplacesAnExistingFile) {
    const auto src = dir / "small.plain";
    const auto dst = dir / "small.enc";
    test::writeFile(src, bytesOf("tiny"));
    test::writeFile(dst, test::patternBytes(5000));
    MediaBodyCrypto::encryptBodyChunked(src, dst, kKey, kPrefix);
    // Magic 5, length field 4, nonce and tag 28, plaintext 4: 41 bytes. The 5000 bytes that were
    // there before must leave no tail, which a reader would take for further records.
    EXPECT_EQ(std::filesystem::file_size(dst), 5u + 4 + 28 + 4);
    struct stat st {};
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MediaBodyCryptoTest, DifferentPrefixesChangeEveryRecord) {
    const Bytes plain = test::patternBytes(2 * MiB + 10);
    const Bytes a = encrypt(plain, kPrefix, "a");
    const Bytes b = encrypt(plain, fromHex("a1a2a3a4a5a6a7a8"), "b");
    const auto ra = recordsOf(a), rb = recordsOf(b);
    ASSERT_EQ(ra.size(), 3u);
    ASSERT_EQ(rb.size(), 3u);
    for (std::size_t i = 0; i < ra.size(); ++i) {
        // Skips the length field and nonce (4 + 12), leaving ciphertext and tag. The nonces differ
        // by construction, so comparing them too would hide an unchanged ciphertext.
        const ByteView ca = ByteView(a).subspan(ra[i].offset + 16, ra[i].length - 12);
        const ByteView cb = ByteView(b).subspan(rb[i].offset + 16, rb[i].length - 12);
        EXPECT_FALSE(std::equal(ca.begin(), ca.end(), cb.begin(), cb.end())) << i;
    }
    // The reader is given no prefix; it has to come from the body itself.
    EXPECT_EQ(MediaBodyCrypto::decryptBody(b, kKey), plain);
}

// Every damaged body is refused; none yields plaintext.
TEST_F(MediaBodyCryptoTest, DamagedBodiesFail) {
    const Bytes plain = test::patternBytes(2 * MiB + 100, 9);
    const Bytes body = encrypt(plain);
    const auto r = recordsOf(body);
    ASSERT_EQ(r.size(), 3u);
    const Bytes rec0 = recordBytes(body, r[0]), rec1 = recordBytes(body, r[1]), rec2 = recordBytes(body, r[2]);
    const Bytes magic = bytesOf("ZURK1");
    // Puts the magic in front of the given records, so the framing stays well formed and just
    // their choice and order are at fault.
    auto join = [&](std::initializer_list<const Bytes*> parts) {
        Bytes out = magic;
        for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
        return out;
    };
    auto cut = [&](std::size_t n) { return Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n)); };
    auto flipped = [&](std::size_t at) {
        Bytes b = body;
        b[at] ^= 0x01;
        return b;
    };
    // The same plaintext gives the same layout, so the offsets in r fit this other body too.
    const Bytes otherPrefixRec1 = recordBytes(encrypt(plain, fromHex("1112131415161718"), "other"), r[1]);
    // The hand-made records carry valid tags under the right key. Authentication alone would
    // accept them, so their refusal has to come from the checks on index and chunk length.
    const Bytes fullHand1 = handRecord(kKey, kPrefix, 1, test::patternBytes(MiB, 3));
    const Bytes shortHand0 = handRecord(kKey, kPrefix, 0, bytesOf("short"));
    const Bytes oversized0 = handRecord(kKey, kPrefix, 0, test::patternBytes(MiB + 1, 4));
    const Bytes empty3 = handRecord(kKey, kPrefix, 3, {});
    // The length says 10 and exactly ten filler bytes follow, so the record is complete but
    // smaller than the 28 bytes that nonce and tag need.
    Bytes tinyLength = magic;
    for (std::uint8_t b : {0, 0, 0, 10}) tinyLength.push_back(b);
    tinyLength.resize(tinyLength.size() + 10, 0xAB);

    struct Case {
        const char* name;
        Bytes body;
        test::ThrownError expected;
        std::optional<std::uint64_t> knownSize = std::nullopt;
    };
    // The first error stands for framing, order or size that does not add up, the second for a
    // record whose tag does not verify.
    const auto corruptFile = fileError(FileCode::fileReadCorruptFile);
    const auto authFailure = cryptoError(CryptoCode::authenticationFailure);
    // Damage to a nonce can give either error. A changed index, or a prefix unlike the first
    // record's, is found by comparison and reported as corrupt; a change to the first record's own
    // prefix shows up as an authentication failure. The length flip adds 2^24 to a field that held
    // 128, far past the end of the body.
    const std::vector<Case> cases = {
        {"cut two bytes after the magic", cut(7), corruptFile},
        {"cut inside a length field", cut(r[1].offset + 3), corruptFile},
        {"cut inside the last record", cut(body.size() - 1), corruptFile},
        {"cut inside a middle record", cut(r[1].offset + 100), corruptFile},
        {"last record dropped, size known", cut(r[2].offset), corruptFile, plain.size()},
        {"records swapped", join({&rec1, &rec0, &rec2}), corruptFile},
        {"record duplicated", join({&rec0, &rec0, &rec1, &rec2}), corruptFile},
        {"first record dropped", join({&rec1, &rec2}), corruptFile},
        {"record spliced from a body with another prefix", join({&rec0, &otherPrefixRec1, &rec2}), corruptFile},
        {"short record before a full one", join({&shortHand0, &fullHand1}), corruptFile},
        {"record longer than a chunk", join({&oversized0}), corruptFile},
        {"empty record appended", join({&rec0, &rec1, &rec2, &empty3}), corruptFile},
        {"length field past the end", flipped(r[2].offset), corruptFile},
        {"length field below a sealed box", tinyLength, authFailure},
        {"ciphertext bit flipped", flipped(r[1].offset + 4 + 12 + 5000), authFailure},
        {"tag bit flipped", flipped(r[2].offset + 4 + r[2].length - 1), authFailure},
        {"first prefix byte flipped", flipped(r[0].offset + 4), authFailure},
        {"index byte of a later nonce flipped", flipped(r[1].offset + 4 + 11), corruptFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody(c.body, kKey, c.knownSize); }), c.expected);
    }

    // A wrong key on a sound body looks the same as a damaged first record.
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody(body, test::patternBytes(32, 5)); }), authFailure);
}

TEST_F(MediaBodyCryptoTest, BodyCutAtARecordBoundaryReadsWhenTheSizeIsUnknown) {
    const Bytes plain = test::patternBytes(2 * MiB + 100, 9);
    const Bytes body = encrypt(plain);
    const auto r = recordsOf(body);
    const Bytes twoRecords(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(r[2].offset));
    // There is no record count or trailer, so the first two whole records form a valid body of
    // their own. The missing 100 bytes are noticed only when the expected size is passed in, as
    // the case with the last record dropped does.
    EXPECT_EQ(MediaBodyCrypto::decryptBody(twoRecords, kKey), Bytes(plain.begin(), plain.begin() + 2 * MiB));
}

TEST_F(MediaBodyCryptoTest, LengthFieldBitFlipsFailWithOneOfTheTwoErrors) {
    const Bytes body = encrypt(test::patternBytes(MiB + 500, 2));
    const auto r = recordsOf(body);
    for (const Record& rec : r) {
        for (std::size_t bit = 0; bit < 32; ++bit) {
            Bytes bad = body;
            // Walks all 32 bits of the field, eight per byte, from the highest byte's lowest bit
            // on.
            bad[rec.offset + bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            const auto err = thrownBy([&] { MediaBodyCrypto::decryptBody(bad, kKey); });
            // A fatal check, because err is dereferenced next.
            ASSERT_TRUE(err.has_value()) << rec.offset << " bit " << bit;
            // Which error comes depends on the flip: a length running past the end is corrupt
            // framing, while one that still fits puts the tag in the wrong place.
            EXPECT_TRUE(*err == fileError(FileCode::fileReadCorruptFile) || *err == cryptoError(CryptoCode::authenticationFailure))
                << *err;
        }
    }
}

TEST_F(MediaBodyCryptoTest, SingleBoxFormIsRead) {
    const Bytes plain = bytesOf("a body written as one sealed box");
    const Bytes box = crypto::aeadSealCombined(crypto::AeadAlgorithm::aes256Gcm, kKey, plain);
    EXPECT_EQ(MediaBodyCrypto::decryptBody(box, kKey), plain);
    EXPECT_EQ(MediaBodyCrypto::decryptBody(box, kKey, plain.size()), plain);
    // The size must match exactly, so a box holding more than expected is refused as well.
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody(box, kKey, plain.size() - 1); }), fileError(FileCode::fileReadCorruptFile));
    // Four bytes are one short of the magic, so this is taken for a box, and one too small to
    // authenticate.
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody(bytesOf("ZURK"), kKey); }), cryptoError(CryptoCode::authenticationFailure));
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody({}, kKey); }), cryptoError(CryptoCode::authenticationFailure));
}

TEST_F(MediaBodyCryptoTest, WriterFailures) {
    const auto src = dir / "w.plain";
    test::writeFile(src, bytesOf("x"));
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::encryptBodyChunked(dir / "missing", dir / "o1", kKey, kPrefix); }),
              fileError(FileCode::fileNoSuchFile));
    const auto err = thrownBy([&] { MediaBodyCrypto::encryptBodyChunked(src, dir / "no-such-dir" / "o2", kKey, kPrefix); });
    // Only the kind of error is fixed here, a file error; its code is left open.
    ASSERT_TRUE(err && err->file);
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::encryptBodyChunked(src, dir / "o3", Bytes(16, 1), kPrefix); }),
              cryptoError(CryptoCode::invalidKeySize));
    // Twelve bytes would be a whole GCM nonce, but the writer takes just the 8-byte prefix and
    // adds the index itself.
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::encryptBodyChunked(src, dir / "o4", kKey, Bytes(12, 1)); }),
              cryptoError(CryptoCode::invalidNonceSize));
    EXPECT_FALSE(std::filesystem::exists(dir / "o4")) << "sizes are checked before a file is made";
    // The key size is checked even though this body has no record to open with it.
    EXPECT_EQ(thrownBy([&] { MediaBodyCrypto::decryptBody(bytesOf("ZURK1"), Bytes(31, 1)); }),
              cryptoError(CryptoCode::invalidKeySize));
}

} // namespace
} // namespace zuno
