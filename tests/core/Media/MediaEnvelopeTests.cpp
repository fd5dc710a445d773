/*
 * Checks how a media file key is wrapped for one X25519 key pair, and how the JSON records that
 * carry such wraps are written and read. The crypto tests wrap a patterned key, open it again,
 * then try wrong keys and wrong sizes and compare the error that was thrown. The record tests
 * compare encoded text character for character, decode it back, and feed hand-written JSON to the
 * decoders, which answer with an empty optional rather than an exception when a record does not
 * read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Crypto/E2ECrypto.hpp"
#include "core/Crypto/E2ECryptoError.hpp"
#include "core/Messaging/MediaEnvelopeCrypto.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"
#include "platform/crypto/X25519.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"

namespace zuno {
namespace {

using test::fileError;
using test::thrownBy;

// Only E2ECryptoError is caught, so an exception of another type escapes and fails the test. A
// call that throws nothing gives nullopt, which never equals an expected case.
std::optional<E2ECryptoError::Case> e2eCaseOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E2ECryptoError& e) {
        return e.kind();
    }
    return std::nullopt;
}

TEST(MediaEnvelopeCrypto, WrapsForTheRecipientOnly) {
    const auto me = crypto::x25519GenerateKeyPair();
    const auto other = crypto::x25519GenerateKeyPair();
    const Bytes fileKey = test::patternBytes(32, 8);

    const Bytes sealed = MediaEnvelopeCrypto::wrapKey(fileKey, me.publicKey);
    // The wrap adds a fixed 60 bytes to the 32-byte file key.
    ASSERT_EQ(sealed.size(), 92u);
    EXPECT_NE(sealed, MediaEnvelopeCrypto::wrapKey(fileKey, me.publicKey)) << "fresh ephemeral key and nonce";
    EXPECT_EQ(MediaEnvelopeCrypto::unwrapKey(sealed, me.privateKey), fileKey);
    // A well-formed private key of somebody else gets past the size checks and fails only when the
    // content is decrypted, hence a different case from the two size errors below.
    EXPECT_EQ(e2eCaseOf([&] { MediaEnvelopeCrypto::unwrapKey(sealed, other.privateKey); }), E2ECryptoError::Case::decryptionFailed);
    // One byte short of 92 is refused for its length, even though the private key is the right
    // one.
    EXPECT_EQ(e2eCaseOf([&] { MediaEnvelopeCrypto::unwrapKey(ByteView(sealed).first(91), me.privateKey); }),
              E2ECryptoError::Case::invalidWrappedKeySize);
    EXPECT_EQ(e2eCaseOf([&] { MediaEnvelopeCrypto::unwrapKey(sealed, Bytes(31, 1)); }), E2ECryptoError::Case::invalidKeySize);

    // The group-key wrap and this wrap open each other's output.
    EXPECT_EQ(MediaEnvelopeCrypto::unwrapKey(E2ECrypto::eciesWrap(fileKey, me.publicKey), me.privateKey), fileKey);
    // Both directions are needed: the line above shows that this unwrap reads the group-key
    // format, this one that the group-key unwrap reads ours. A change to the layout or key
    // derivation on one side only breaks one of them.
    EXPECT_EQ(E2ECrypto::eciesUnwrap(sealed, me.privateKey), fileKey);
}

// Bad sizes show up here as a MediaFileError, not as the E2ECryptoError the unwrap side throws, so
// callers of wrapKey have to expect a different type.
TEST(MediaEnvelopeCrypto, WrongSizesFailBeforeKeyAgreement) {
    const auto me = crypto::x25519GenerateKeyPair();
    struct Case {
        std::size_t keySize, publicKeySize;
    };
    for (const Case c : {Case{16, 32}, Case{33, 32}, Case{32, 33}, Case{32, 31}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.keySize) + "/" + std::to_string(c.publicKeySize));
        Bytes pub = me.publicKey;
        // Starts from a real public key, so 33 appends one byte of value 7, 31 drops the last
        // byte, and 32 leaves the key valid. In the rows with 32 the file key's size is therefore
        // the only thing wrong.
        pub.resize(c.publicKeySize, 7);
        EXPECT_EQ(thrownBy([&] { MediaEnvelopeCrypto::wrapKey(Bytes(c.keySize, 1), pub); }),
                  fileError(MediaFileError::Code::fileWriteUnknown));
    }
}

// Version and algorithm are left at their defaults; the expected texts below show them as 1 and
// X25519-HKDF-SHA256-AES-GCM, so changing a default breaks those comparisons.
SealedMediaKeyWrapperV1 sampleWrapper() {
    SealedMediaKeyWrapperV1 w;
    w.keyID = "identity:42";
    w.sealedKey = "c2VhbGVk";
    return w;
}

TEST(MediaEnvelopeRecords, WriteCompactJsonWithoutAbsentOptionals) {
    EncryptedMediaHeaderV1 header;
    header.bodyNonce = "AQIDBAUGBwg=";
    header.ownerWrapper = sampleWrapper();
    // Comparing whole strings fixes the key order and the absence of spaces as well as the values.
    EXPECT_EQ(stringOf(header.encode()),
              R"({"version":1,"algorithm":"AES-256-GCM-CHUNKED","bodyNonce":"AQIDBAUGBwg=","ownerWrapper":)"
              R"({"version":1,"algorithm":"X25519-HKDF-SHA256-AES-GCM","keyID":"identity:42","sealedKey":"c2VhbGVk"}})");

    MomentEnvelopeV1 moment;
    moment.bodyNonce = "AQIDBAUGBwg=";
    moment.purpose = "moment-media-access";
    moment.momentWrapper = sampleWrapper();
    const std::string momentText = stringOf(moment.encode());
    // The access key was never set. It must be missing altogether, neither named with an empty
    // value nor written as null.
    EXPECT_EQ(momentText.find("accessKey"), std::string::npos);
    EXPECT_EQ(momentText.find("null"), std::string::npos);
    EXPECT_EQ(MomentEnvelopeV1::decode(moment.encode()), moment);

    ProcessorEnvelopeV1 processor;
    processor.processorWrapper = sampleWrapper();
    // The purpose was not set here, so its text comes from the record's own default, unlike the
    // moment envelope, whose purpose was assigned above.
    EXPECT_EQ(stringOf(processor.encode()),
              R"({"version":1,"purpose":"server-side-variant-processing","processorWrapper":)"
              R"({"version":1,"algorithm":"X25519-HKDF-SHA256-AES-GCM","keyID":"identity:42","sealedKey":"c2VhbGVk"}})");
    EXPECT_EQ(ProcessorEnvelopeV1::decode(processor.encode()), processor);
    EXPECT_EQ(EncryptedMediaHeaderV1::decode(header.encode()), header);
}

// Placeholder values on purpose: the reading rules look at the presence and type of the keys, so
// an algorithm named "a" still reads.
const std::string kWrapperJson = R"({"version":1,"algorithm":"a","keyID":"k","sealedKey":"s"})";

TEST(MediaEnvelopeRecords, MomentEnvelopeReadingRules) {
    struct Case {
        const char* name;
        std::string json;
        // Whether decode should give a record at all; the two fields after it are compared only
        // when it does.
        bool reads;
        std::optional<std::string> accessKey = std::nullopt;
        bool hasWrapper = false;
    };
    // The version must be a number without a fraction that fits, but its value is not restricted:
    // 7 and 1.0 read, while 1.5, 1e300 and "1" do not. For optional keys null counts as absent,
    // but a wrong type or a broken nested wrapper rejects the whole envelope instead of dropping
    // that key.
    const std::vector<Case> cases = {
        {"minimal", R"({"version":1,"algorithm":"x","bodyNonce":"n"})", true},
        {"null optionals", R"({"version":1,"algorithm":"x","bodyNonce":"n","accessKey":null,"momentWrapper":null,"purpose":null})", true},
        {"access key and wrapper", R"({"version":1,"algorithm":"x","bodyNonce":"n","accessKey":"QUJD","momentWrapper":)" + kWrapperJson + "}",
         true, "QUJD", true},
        {"unknown keys and any key order", R"({"zzz":[1,2],"bodyNonce":"n","algorithm":"x","version":7})", true},
        {"integral float version", R"({"version":1.0,"algorithm":"x","bodyNonce":"n"})", true},
        {"fractional version", R"({"version":1.5,"algorithm":"x","bodyNonce":"n"})", false},
        {"huge version", R"({"version":1e300,"algorithm":"x","bodyNonce":"n"})", false},
        {"string version", R"({"version":"1","algorithm":"x","bodyNonce":"n"})", false},
        {"missing bodyNonce", R"({"version":1,"algorithm":"x"})", false},
        {"null required key", R"({"version":1,"algorithm":null,"bodyNonce":"n"})", false},
        {"access key of the wrong type", R"({"version":1,"algorithm":"x","bodyNonce":"n","accessKey":5})", false},
        {"wrapper missing sealedKey", R"({"version":1,"algorithm":"x","bodyNonce":"n","momentWrapper":{"version":1,"algorithm":"a","keyID":"k"}})", false},
        {"wrapper not an object", R"({"version":1,"algorithm":"x","bodyNonce":"n","momentWrapper":"w"})", false},
        {"array", R"([1,2])", false},
        {"not json", "ZURK1", false},
        {"empty", "", false},
        {"truncated", R"({"version":1,"algorithm":"x","bodyNonce":"n")", false},
        {"invalid utf-8 in a string", std::string(R"({"version":1,"algorithm":"x","bodyNonce":")") + "\xff\xfe" + "\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = MomentEnvelopeV1::decode(bytesOf(c.json));
        // An assert, because the lines below dereference the result.
        ASSERT_EQ(decoded.has_value(), c.reads);
        if (!decoded) continue;
        // The text is handed on as it stood in the JSON, so "QUJD" is expected back unchanged.
        EXPECT_EQ(decoded->accessKey, c.accessKey);
        EXPECT_EQ(decoded->momentWrapper.has_value(), c.hasWrapper);
    }
}

// The owner view is the looser reader: it accepts a header that lacks version, algorithm and
// bodyNonce, all of which the full header needs or is shown without in the failing text below.
TEST(MediaEnvelopeRecords, OwnerHeaderViewNeedsOnlyTheOwnerWrapper) {
    const std::string withExtra = R"({"version":1,"algorithm":"x","bodyNonce":"n","extra":true,"ownerWrapper":)" + kWrapperJson + "}";
    const auto owner = OwnerMediaHeaderV1::decode(bytesOf(withExtra));
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->ownerWrapper.keyID, "k");
    EXPECT_TRUE(EncryptedMediaHeaderV1::decode(bytesOf(withExtra)));
    EXPECT_TRUE(OwnerMediaHeaderV1::decode(bytesOf(R"({"ownerWrapper":)" + kWrapperJson + "}")));
    EXPECT_FALSE(EncryptedMediaHeaderV1::decode(bytesOf(R"({"ownerWrapper":)" + kWrapperJson + "}")));
    EXPECT_FALSE(OwnerMediaHeaderV1::decode(bytesOf(R"({"version":1,"algorithm":"x","bodyNonce":"n"})")));
    // Looser does not mean unchecked: inside the wrapper the version still has to be a number, and
    // "1" as a string fails the whole view.
    EXPECT_FALSE(OwnerMediaHeaderV1::decode(bytesOf(R"({"ownerWrapper":{"version":"1","algorithm":"a","keyID":"k","sealedKey":"s"}})")));
    // An encrypted header also reads as a moment envelope, without key or wrapper.
    const auto asMoment = MomentEnvelopeV1::decode(bytesOf(withExtra));
    // Works because ownerWrapper is just an unknown key to the moment envelope, and its own two
    // optionals may be missing.
    ASSERT_TRUE(asMoment);
    EXPECT_FALSE(asMoment->accessKey);
    EXPECT_FALSE(asMoment->momentWrapper);
}

} // namespace
} // namespace zuno
