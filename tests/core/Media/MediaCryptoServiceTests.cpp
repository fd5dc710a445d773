/*
 * Encrypts media for upload with freshly generated X25519 key pairs, then decodes the resulting
 * envelopes and opens the body again with the matching private keys. A recording provider supplies
 * the public keys, and the base fixture holds it together with three parties and a temporary
 * folder. The download fixture builds on that one: it feeds a prepared envelope and a private key
 * callback to the body decryptor, so both directions are checked on the same data. Tests force
 * failures by changing the shared provider, header source or private key between calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Crypto/E2ECryptoError.hpp"
#include "core/Media/ConfiguredMediaKeyWrappingProvider.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Media/MediaCryptoServiceError.hpp"
#include "core/Media/MediaEncryptedBodyDecryptor.hpp"
#include "core/Messaging/MediaBodyCrypto.hpp"
#include "core/Messaging/MediaEnvelopeCrypto.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using test::runTask;
using Case = MediaCryptoServiceError::Case;

// Hands out the keys it holds and records which it was asked for.
class RecordingProvider : public MediaKeyWrappingProviding {
public:
    // An empty optional stands for "no such key"; the missing-key test leaves out one at a time.
    std::optional<MediaWrappingPublicKey> owner, moment, processor;
    std::vector<std::string> asked;

    // The arguments are ignored here and in the other two lookups, so when a key is not asked for,
    // that was the service's choice and not this provider's.
    Task<std::optional<MediaWrappingPublicKey>> ownerWrappingPublicKey(std::int32_t, std::int32_t) override {
        asked.push_back("owner");
        co_return owner;
    }
    Task<std::optional<MediaWrappingPublicKey>> momentWrappingPublicKey(std::int32_t, std::int32_t) override {
        asked.push_back("moment");
        co_return moment;
    }
    Task<std::optional<MediaWrappingPublicKey>> processorWrappingPublicKey(std::int32_t, std::int32_t) override {
        asked.push_back("processor");
        co_return processor;
    }
};

// Returns the same envelope whatever ids are passed, so a test picks the owner or the moment
// envelope by assigning `envelope`. The ids are recorded before a forced failure is thrown.
class FixedHeaders : public MediaHeaderProviding {
public:
    Bytes envelope;
    bool fail = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;

    Task<MediaHeaderResult> mediaHeader(std::int64_t mediaFileID, std::int64_t momentID) override {
        calls.emplace_back(mediaFileID, momentID);
        if (fail) throw std::runtime_error("header call failed");
        co_return MediaHeaderResult{mediaFileID, 9, 1, envelope};
    }
};

// Runs the task to its end and returns the service error's case, or nothing when it succeeds. An
// exception of another type is not caught, so it fails the test instead of passing for a missing
// case.
template <class T>
std::optional<Case> serviceCaseOf(Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const MediaCryptoServiceError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// The key pair is generated when the object is built, so each party in a fixture has its own keys
// and one party's wrapper cannot be opened by another.
struct Party {
    crypto::X25519KeyPair keys = crypto::x25519GenerateKeyPair();
    MediaWrappingPublicKey pub(const std::string& id) const { return {id, keys.publicKey}; }
};

class MediaCryptoServiceTest : public ::testing::Test {
protected:
    // Holds the source files and, in most tests, the encrypted bodies too. A test that counts
    // leftover files therefore needs a separate folder.
    std::filesystem::path dir = paths::makeTempDirectory();
    Party owner, momentServer, processorServer;
    // Shared with the services under test, so keys changed through this pointer are seen by a
    // service that already holds it.
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();

    // The three key ids differ, so a test can tell from a wrapper's `keyID` which key was used to
    // make it.
    void SetUp() override {
        provider->owner = owner.pub("identity:7");
        provider->moment = momentServer.pub("moment-1");
        provider->processor = processorServer.pub("processor-1");
    }

    std::filesystem::path source(const std::string& name, ByteView data) {
        const auto p = dir / name;
        test::writeFile(p, data);
        return p;
    }

    // Counts direct entries only: a subfolder adds one, and what it contains adds nothing.
    std::size_t filesIn(const std::filesystem::path& d) {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(d), std::filesystem::directory_iterator()));
    }
};

TEST_F(MediaCryptoServiceTest, ProcessorEnvelopeOnlyForVideosInScopeThreeOrFour) {
    struct Row {
        std::int32_t fileType, scope;
        bool processor;
    };
    const auto src = source("clip.mp4", test::patternBytes(1000));
    // Type 2 with scope 5 shows that the type alone is not enough, and type 1 with scopes 3 and 4
    // shows that the scope alone is not either.
    for (const Row row : {Row{1, 3, false}, Row{2, 3, true}, Row{2, 4, true}, Row{2, 5, false}, Row{1, 4, false}}) {
        SCOPED_TRACE(std::to_string(row.fileType) + "/" + std::to_string(row.scope));
        // The provider is shared by all rows; without this the second row would still list the
        // first row's "owner" and "moment".
        provider->asked.clear();
        MediaCryptoService service(provider, dir);
        const PreparedMediaUpload p = runTask(service.prepareForUpload(src, row.fileType, row.scope));
        EXPECT_EQ(p.headerVersion, 1);
        EXPECT_FALSE(p.momentEnvelope.empty());
        EXPECT_EQ(!p.processorEnvelope.empty(), row.processor);
        // The order matters as well as the set: owner, then moment, then processor. Where no
        // processor envelope is due, its key must not even be requested.
        const std::vector<std::string> expectedAsks =
            row.processor ? std::vector<std::string>{"owner", "moment", "processor"} : std::vector<std::string>{"owner", "moment"};
        EXPECT_EQ(provider->asked, expectedAsks);
        if (row.processor) {
            const auto env = ProcessorEnvelopeV1::decode(p.processorEnvelope);
            ASSERT_TRUE(env);
            EXPECT_EQ(env->purpose, "server-side-variant-processing");
            EXPECT_EQ(env->processorWrapper.keyID, "processor-1");
            EXPECT_EQ(MediaCryptoService::requiresProcessorEnvelope(row.fileType, row.scope), true);
        }
    }
}

TEST_F(MediaCryptoServiceTest, MissingKeysFailAndLeaveNoBodyFile) {
    const auto src = source("a.jpg", bytesOf("jpeg bytes"));
    // Kept apart from `dir`, which already holds the source, so a count of zero means that no body
    // file was left.
    const auto tmp = paths::makeTempDirectory();
    {
        // Having no provider at all is reported as a missing owner key, the first key the service
        // needs.
        MediaCryptoService service(nullptr, tmp);
        EXPECT_EQ(serviceCaseOf(service.prepareForUpload(src, 1, 3)), Case::missingOwnerWrappingKey);
        EXPECT_EQ(filesIn(tmp), 0u);
    }
    struct Row {
        const char* name;
        bool owner, moment, processor;
        std::int32_t fileType;
        Case expected;
    };
    // Each row withholds one key. The last needs file type 2, because type 1 in scope 3 never asks
    // for the processor key and would succeed without it.
    for (const Row row : {Row{"no owner", false, true, true, 1, Case::missingOwnerWrappingKey},
                          Row{"no moment", true, false, true, 1, Case::missingMomentWrappingKey},
                          Row{"no processor for a video", true, true, false, 2, Case::missingProcessorWrappingKey}}) {
        SCOPED_TRACE(row.name);
        auto p = std::make_shared<RecordingProvider>();
        if (row.owner) p->owner = owner.pub("o");
        if (row.moment) p->moment = momentServer.pub("m");
        if (row.processor) p->processor = processorServer.pub("p");
        MediaCryptoService service(p, tmp);
        EXPECT_EQ(serviceCaseOf(service.prepareForUpload(src, row.fileType, 3)), row.expected);
        EXPECT_EQ(filesIn(tmp), 0u);
    }
    std::filesystem::remove_all(tmp);
}

TEST_F(MediaCryptoServiceTest, LeftoverBodiesAreSweptWithoutFollowingLinks) {
    // The default folder is private and inside the app's cache.
    const auto folder = MediaCryptoService::defaultTemporaryDirectory();
    EXPECT_TRUE(paths::isInside(paths::cacheRoot(), folder));
    // The mask drops bits outside 0777, such as setgid, and the rest must be exactly 0700.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    MediaCryptoService defaulted(provider);
    EXPECT_EQ(defaulted.tempDirectory(), folder);

    // What a killed run left: two bodies, a link to a file outside, and a folder that is not ours to sweep.
    const auto outside = source("keep-me.jpg", bytesOf("user file"));
    // A finished body from a real preparation, next to the hand-written partial one: the sweep has
    // to take both.
    const auto left = runTask(defaulted.prepareForUpload(source("a.jpg", bytesOf("a")), 1, 3));
    test::writeFile(folder / "partial.media.enc", bytesOf("half"));
    std::filesystem::create_symlink(outside, folder / "link.enc");
    std::filesystem::create_directory(folder / "sub");
    test::writeFile(folder / "sub" / "inner.enc", bytesOf("x"));

    // The three are the prepared body, the partial body and the link itself. The subfolder is
    // neither counted nor entered.
    EXPECT_EQ(MediaCryptoService::removeLeftoverBodies(), 3u);
    EXPECT_FALSE(std::filesystem::exists(left.encryptedBodyURL));
    // `symlink_status` looks at the link itself. A plain `exists` follows it, so a link left
    // dangling after its target was deleted would wrongly look removed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "link.enc")));
    EXPECT_EQ(test::readFile(outside), bytesOf("user file"));
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "inner.enc"));
    EXPECT_EQ(MediaCryptoService::removeLeftoverBodies(), 0u);
    // The sweep leaves subfolders alone and the default folder is not part of the fixture's own,
    // so the test removes this one itself.
    std::filesystem::remove_all(folder / "sub");

    // A folder that is not there is nothing to sweep.
    EXPECT_EQ(MediaCryptoService::removeLeftoverBodies(dir / "absent"), 0u);
}

TEST_F(MediaCryptoServiceTest, ShortOwnerKeyFailsInTheWrap) {
    // An X25519 public key has 32 bytes. With 31 the key is present, so the missing-key check
    // passes and the failure comes from the wrapping step as a file write error.
    provider->owner = MediaWrappingPublicKey{"o", Bytes(31, 9)};
    MediaCryptoService service(provider, dir);
    const auto src = source("a.jpg", bytesOf("x"));
    EXPECT_EQ(test::thrownBy([&] { runTask(service.prepareForUpload(src, 1, 3)); }),
              test::fileError(MediaFileError::Code::fileWriteUnknown));
}

TEST_F(MediaCryptoServiceTest, PreparationsAreIndependentAndNoncesAgree) {
    // Two chunk sizes plus 3 bytes makes the body span several records, so the loop below compares
    // the nonce prefix more than once.
    const Bytes plain = test::patternBytes(MediaBodyCrypto::chunkSize * 2 + 3, 21);
    const auto src = source("photo.jpg", plain);
    MediaCryptoService service(provider, dir);
    // Source, service and keys are the same for both runs, so any difference between the results
    // comes from values made fresh for each preparation.
    const PreparedMediaUpload a = runTask(service.prepareForUpload(src, 1, 3));
    const PreparedMediaUpload b = runTask(service.prepareForUpload(src, 1, 3));
    EXPECT_NE(a.encryptedBodyURL, b.encryptedBodyURL);
    EXPECT_NE(a.encryptedHeader, b.encryptedHeader);
    EXPECT_EQ(a.encryptedBodyURL.parent_path(), dir);
    EXPECT_TRUE(a.encryptedBodyURL.filename().string().ends_with(".jpg.enc"));

    const auto header = EncryptedMediaHeaderV1::decode(a.encryptedHeader);
    const auto moment = MomentEnvelopeV1::decode(a.momentEnvelope);
    // Stops the test here if either envelope failed to decode, since both are dereferenced below.
    ASSERT_TRUE(header && moment);
    EXPECT_EQ(header->ownerWrapper.keyID, "identity:7");
    EXPECT_EQ(header->algorithm, "AES-256-GCM-CHUNKED");
    EXPECT_EQ(moment->purpose, "moment-media-access");
    EXPECT_FALSE(moment->accessKey);
    // There is one encrypted body for both recipients, so both envelopes have to carry the same
    // nonce prefix.
    EXPECT_EQ(header->bodyNonce, moment->bodyNonce);
    const auto prefix = crypto::base64Decode(header->bodyNonce);
    ASSERT_TRUE(prefix);
    ASSERT_EQ(prefix->size(), 8u);

    // Both wrappers open to the same key, and that key reads the body whose every record uses the prefix.
    const Bytes ownerKey = MediaEnvelopeCrypto::unwrapKey(*crypto::base64Decode(header->ownerWrapper.sealedKey), owner.keys.privateKey);
    const Bytes momentKey =
        MediaEnvelopeCrypto::unwrapKey(*crypto::base64Decode(moment->momentWrapper->sealedKey), momentServer.keys.privateKey);
    EXPECT_EQ(ownerKey, momentKey);
    const Bytes body = test::readFile(a.encryptedBodyURL);
    // Records start at offset 5. Each is a 4-byte big-endian length followed by that many bytes,
    // which begin with the nonce prefix. With length bytes 0, 0, 1, 0 the length is 256, so the
    // next record starts at 5 + 4 + 256 = 265. The index `i` only labels failures.
    for (std::size_t at = 5, i = 0; at < body.size(); ++i) {
        EXPECT_TRUE(std::equal(prefix->begin(), prefix->end(), body.begin() + static_cast<std::ptrdiff_t>(at + 4))) << i;
        // The bytes are widened before shifting, because a top byte of 128 or more would otherwise
        // shift into the sign bit of an int.
        at += 4 + ((std::size_t(body[at]) << 24) | (std::size_t(body[at + 1]) << 16) | (std::size_t(body[at + 2]) << 8) | body[at + 3]);
    }
    EXPECT_EQ(MediaBodyCrypto::decryptBody(body, ownerKey, plain.size()), plain);
    const auto otherHeader = EncryptedMediaHeaderV1::decode(b.encryptedHeader);
    EXPECT_NE(otherHeader->bodyNonce, header->bodyNonce);
}

TEST_F(MediaCryptoServiceTest, BodyFileNameKeepsOnlyPlainExtensions) {
    MediaCryptoService service(provider, dir);
    struct Row {
        const char* name;
        const char* suffix;
    };
    // The source's extension is kept with its case when plain. A missing one, one with a line
    // break and one of ten letters all fall back to "media".
    for (const Row row : {Row{"clip.MOV", ".MOV.enc"}, Row{"noext", ".media.enc"}, Row{"we ird.j\npg", ".media.enc"},
                          Row{"long.abcdefghij", ".media.enc"}}) {
        SCOPED_TRACE(row.name);
        const auto p = runTask(service.prepareForUpload(source(row.name, bytesOf("z")), 1, 3));
        EXPECT_TRUE(p.encryptedBodyURL.filename().string().ends_with(row.suffix)) << p.encryptedBodyURL;
        EXPECT_EQ(p.encryptedBodyURL.parent_path(), dir);
    }
}

TEST_F(MediaCryptoServiceTest, Sha256OfFiles) {
    MediaCryptoService service(provider, dir);
    // The literal digest checks the result without relying on the project's own hash function,
    // which the larger file is then compared with.
    EXPECT_EQ(runTask(service.sha256(source("empty", {}))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The 17 extra bytes keep the size from being a multiple of the chunk size, so a reader
    // working in such chunks must include a short tail.
    const Bytes big = test::patternBytes(MediaBodyCrypto::chunkSize * 2 + 17, 4);
    EXPECT_EQ(runTask(service.sha256(source("big", big))), toHex(crypto::sha256(big)));
    EXPECT_EQ(test::thrownBy([&] { runTask(service.sha256(dir / "missing")); }),
              test::fileError(MediaFileError::Code::fileNoSuchFile));
}

TEST(ConfiguredMediaKeyWrappingProvider, FallsBackToTheOwnerKeyAndGatesTheProcessorKey) {
    const MediaWrappingPublicKey ownerKey{"o", Bytes(32, 1)}, processorKey{"p", Bytes(32, 3)};
    // No moment key is configured, so the owner key answers for it. The processor key is
    // configured but handed out only for the right type and scope: (2, 4) gets it, (1, 3) does
    // not.
    ConfiguredMediaKeyWrappingProvider p(ownerKey, std::nullopt, processorKey);
    EXPECT_EQ(runTask(p.ownerWrappingPublicKey(1, 3)), ownerKey);
    EXPECT_EQ(runTask(p.momentWrappingPublicKey(1, 3)), ownerKey);
    EXPECT_EQ(runTask(p.processorWrappingPublicKey(2, 4)), processorKey);
    EXPECT_EQ(runTask(p.processorWrappingPublicKey(1, 3)), std::nullopt);
    ConfiguredMediaKeyWrappingProvider q(ownerKey, MediaWrappingPublicKey{"m", Bytes(32, 2)});
    EXPECT_EQ(runTask(q.momentWrappingPublicKey(1, 3))->keyID, "m");
    // Type 2 in scope 3 would qualify, but no processor key was given. Unlike the moment key, it
    // does not fall back to the owner key.
    EXPECT_EQ(runTask(q.processorWrappingPublicKey(2, 3)), std::nullopt);
}

// Upload then download: what this device prepares, it and the moment server can open.
class MediaDecryptorTest : public MediaCryptoServiceTest {
protected:
    std::shared_ptr<FixedHeaders> headers = std::make_shared<FixedHeaders>();
    // Lets a test show whether the private key was requested at all, not just whether decryption
    // worked.
    std::atomic<int> keyCalls{0};
    std::optional<Bytes> privateKey;

    // The callback reads `privateKey` when it is called, so a test can build one decryptor and
    // change the key between runs. It captures the fixture, so the decryptor must not outlive the
    // test.
    MediaEncryptedBodyDecryptor decryptor() {
        return MediaEncryptedBodyDecryptor(headers, [this]() -> std::optional<Bytes> {
            ++keyCalls;
            return privateKey;
        });
    }

    // Turns the outcome into one comparable string, or nothing on success. The
    // `std::runtime_error` handler comes last so that it cannot take a more specific error derived
    // from it. Prefixes are added only where the message alone does not name its source.
    template <class F>
    std::optional<std::string> errorOf(F&& f) {
        try {
            f();
        } catch (const MediaCryptoServiceError& e) {
            return std::string("service:") + e.what();
        } catch (const MediaFileError& e) {
            return std::string(e.what());
        } catch (const E2ECryptoError& e) {
            return std::string(e.what());
        } catch (const std::runtime_error& e) {
            return std::string("runtime:") + e.what();
        }
        return std::nullopt;
    }
};

TEST_F(MediaDecryptorTest, OwnerHeaderAndMomentWrapperOpenWithTheirPrivateKeys) {
    const Bytes plain = test::patternBytes(MediaBodyCrypto::chunkSize + 99, 5);
    MediaCryptoService service(provider, dir);
    const PreparedMediaUpload p = runTask(service.prepareForUpload(source("v.mp4", plain), 2, 3));
    const Bytes body = test::readFile(p.encryptedBodyURL);
    auto d = decryptor();

    headers->envelope = p.encryptedHeader;
    privateKey = owner.keys.privateKey;
    EXPECT_EQ(runTask(d.decrypt(body, 555, 66)), plain);
    EXPECT_EQ(headers->calls.back(), (std::pair<std::int64_t, std::int64_t>{555, 66}));

    // The body stays the same and only the envelope and key change: the moment server opens the
    // very file that the owner just opened.
    headers->envelope = p.momentEnvelope;
    privateKey = momentServer.keys.privateKey;
    EXPECT_EQ(runTask(d.decrypt(body, 1, 2)), plain);

    privateKey = owner.keys.privateKey; // the moment wrapper was sealed for another key
    EXPECT_EQ(errorOf([&] { runTask(d.decrypt(body, 1, 2)); }), "E2ECryptoError.decryptionFailed");

    privateKey.reset();
    headers->envelope = p.encryptedHeader;
    EXPECT_EQ(errorOf([&] { runTask(d.decrypt(body, 1, 2)); }), "service:missingPrivateUnwrapKey");

    // The private key is still absent from the step above, yet the header error is what comes out,
    // so the header is fetched before the key is needed.
    headers->fail = true;
    EXPECT_EQ(errorOf([&] { runTask(d.decrypt(body, 1, 2)); }), "runtime:header call failed");
}

TEST_F(MediaDecryptorTest, EnvelopeKeysAndBase64) {
    const Bytes fileKey = test::patternBytes(32, 11);
    const Bytes plain = bytesOf("moment photo body");
    test::writeFile(dir / "m.plain", plain);
    // The body is made directly with a known file key, without the service, so the envelopes below
    // can be written by hand around that key.
    MediaBodyCrypto::encryptBodyChunked(dir / "m.plain", dir / "m.enc", fileKey, Bytes(8, 4));
    const Bytes body = test::readFile(dir / "m.enc");
    const std::string validWrapper =
        R"({"version":1,"algorithm":"a","keyID":"k","sealedKey":")" +
        crypto::base64Encode(MediaEnvelopeCrypto::wrapKey(fileKey, owner.keys.publicKey)) + R"("})";
    // `bodyNonce` is the Base64 form of the same eight bytes of value 4 used to encrypt the body.
    // The closing brace is left off so that each row can append its own fields.
    const std::string head = R"({"version":1,"algorithm":"AES-256-GCM-CHUNKED","bodyNonce":"BAQEBAQEBAQ=")";

    struct Row {
        const char* name;
        std::string envelope;
        bool havePrivateKey;
        std::optional<std::string> error; // none: decrypts to `plain`
        bool asksForPrivateKey;
    };
    // The order of checks shows in the last column. An access key is used without asking for a
    // private key, even beside a wrapper whose sealed key is invalid Base64. A sealed key that is
    // not Base64 fails before the private key is requested, while "QUJD", which decodes to just 3
    // bytes, fails only after it. The line-break row puts a JSON escape inside the access key, so
    // the Base64 decoder meets a real newline and must refuse it.
    const std::vector<Row> rows = {
        {"access key, no private key needed", head + R"(,"accessKey":")" + crypto::base64Encode(fileKey) + "\"}", false, std::nullopt, false},
        {"access key wins over a wrapper", head + R"(,"accessKey":")" + crypto::base64Encode(fileKey) + R"(","momentWrapper":{"version":1,"algorithm":"a","keyID":"k","sealedKey":"!!"}})",
         false, std::nullopt, false},
        {"16-byte access key", head + R"(,"accessKey":")" + crypto::base64Encode(Bytes(16, 1)) + "\"}", true, "MediaFileError.fileReadCorruptFile", false},
        {"access key not Base64", head + R"(,"accessKey":"not base64!"})", true, "MediaFileError.fileReadCorruptFile", false},
        {"access key with a line break", head + R"(,"accessKey":")" + crypto::base64Encode(fileKey).insert(20, "\\n") + "\"}", true,
         "MediaFileError.fileReadCorruptFile", false},
        {"moment wrapper", head + R"(,"momentWrapper":)" + validWrapper + "}", true, std::nullopt, true},
        {"owner wrapper", head + R"(,"ownerWrapper":)" + validWrapper + "}", true, std::nullopt, true},
        {"sealed key not Base64", head + R"(,"ownerWrapper":{"version":1,"algorithm":"a","keyID":"k","sealedKey":"@@@@"}})", true,
         "service:missingPrivateUnwrapKey", false},
        {"sealed key too short", head + R"(,"ownerWrapper":{"version":1,"algorithm":"a","keyID":"k","sealedKey":"QUJD"}})", true,
         "E2ECryptoError.invalidWrappedKeySize", true},
        {"header without any wrapper", head + "}", true, "MediaFileError.fileReadCorruptFile", false},
        {"empty envelope", "", true, "MediaFileError.fileReadCorruptFile", false},
    };
    auto d = decryptor();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        headers->envelope = bytesOf(row.envelope);
        // The valid wrapper was sealed for the owner's public key, so the owner's private key
        // opens it under either wrapper field.
        privateKey = row.havePrivateKey ? std::optional<Bytes>(owner.keys.privateKey) : std::nullopt;
        // One decryptor serves all rows, so the count has to start again for each.
        keyCalls = 0;
        if (row.error) {
            EXPECT_EQ(errorOf([&] { runTask(d.decrypt(body, 1, 2)); }), row.error);
        } else {
            EXPECT_EQ(runTask(d.decrypt(body, 1, 2)), plain);
        }
        EXPECT_EQ(keyCalls > 0, row.asksForPrivateKey);
    }
}

} // namespace
} // namespace zuno
