// The session's wrapping keys: the owner key from the keychain, the named keys from the server.
#include <gtest/gtest.h>

#include <memory>

#include "app/Media/SessionMediaKeyWrappingProvider.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Media/MediaCryptoServiceError.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/net/URLError.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

namespace zuno {
namespace {

using test::runTask;
using Key = std::optional<MediaWrappingPublicKey>;

// Checks where each wrapping key comes from and how often it is asked for. The owner key is
// derived from the private key in the keychain, while the moment and processor keys are requested
// from the fake server. The tests run the provider directly and also through MediaCryptoService,
// then compare the returned keys with the requests the server received. That count is what shows
// that named keys are not cached and that the owner key stays on the device.
class SessionMediaKeyWrappingProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::installFakeApiRoutes(server, world);
        // The world's user serves only to get a token. The providers are built with user numbers
        // of the tests' own, such as 42, and those pick the keychain entry.
        client = apitest::connectClient(server, world.tokenFor(world.addUser("me", "Me")));
    }
    void TearDown() override {
        apitest::closeClient(client);
        // Keychain entries outlive the fixture, so they are removed here. The test that stores a
        // key for user 0 removes that one itself.
        for (std::int64_t user : {42, 43}) IdentityKeychain::deletePrivateKey(user);
    }

    // Counts the wrapping key requests for one name by reading the first string in each request's
    // data. The comparison adds 1 for a match and 0 otherwise.
    std::size_t keyRequests(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& r : server.received()) {
            if (r.envelope.route != "media" || r.envelope.action != "wrapping_key") continue;
            BinlogReader reader(r.envelope.data);
            n += reader.readString() == name;
        }
        return n;
    }

    test::FakeServer server;
    fake::FakeWorld world;
    std::shared_ptr<ZunoClient> client;
    const Bytes serverKey = Bytes(32, 0x01); // the fake server's Base64 key text
    // The moment key is the public half of the fake server's own moment key pair.
    const Bytes momentKey = crypto::x25519PublicKey(Bytes(32, 0x02));
};

TEST_F(SessionMediaKeyWrappingProviderTest, OwnerKeyIsThePublicHalfOfTheStoredIdentityKeyReadEachTime) {
    SessionMediaKeyWrappingProvider provider(client, 42);
    // With nothing stored the answer is an empty optional and not an error; the upload code
    // decides what a missing key means.
    EXPECT_EQ(runTask(provider.ownerWrappingPublicKey(1, 3)), std::nullopt) << "no key stored yet";

    const auto first = crypto::x25519GenerateKeyPair();
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(first.privateKey, 42));
    // A different key under user 43 makes sure that the lookup goes by user number and does not
    // take whichever key it finds.
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(crypto::x25519GenerateKeyPair().privateKey, 43));
    // The key id is "identity:" and the user number, and the key itself is computed from the
    // stored private half.
    EXPECT_EQ(runTask(provider.ownerWrappingPublicKey(1, 3)), (Key{{"identity:42", first.publicKey}}));

    // No cache: a replaced key is read again; arguments are ignored.
    const auto second = crypto::x25519GenerateKeyPair();
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(second.privateKey, 42));
    EXPECT_EQ(runTask(provider.ownerWrappingPublicKey(2, 9)), (Key{{"identity:42", second.publicKey}}));

    // A stored key of the wrong length gives no owner key rather than an error.
    for (const Bytes& bad : {Bytes(31, 7), Bytes(33, 7), Bytes()}) {
        ASSERT_TRUE(IdentityKeychain::savePrivateKey(bad, 42));
        EXPECT_EQ(runTask(provider.ownerWrappingPublicKey(1, 3)), std::nullopt) << bad.size();
    }
    EXPECT_EQ(keyRequests("moment") + keyRequests("processor"), 0u) << "the owner key never asks the server";
}

TEST_F(SessionMediaKeyWrappingProviderTest, NoUserMeansNoOwnerKeySoUploadsFail) {
    // Stores a good key under 0, so the empty result for user 0 comes from the user number and not
    // from an empty keychain.
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(crypto::x25519GenerateKeyPair().privateKey, 0));
    for (std::int64_t user : {0, -42}) {
        auto provider = std::make_shared<SessionMediaKeyWrappingProvider>(client, user);
        EXPECT_EQ(runTask(provider->ownerWrappingPublicKey(1, 3)), std::nullopt) << user;
        // Moment keys are still fetched on request.
        EXPECT_EQ(runTask(provider->momentWrappingPublicKey(1, 3)), (Key{{"moment-key-1", momentKey}}));

        const auto dir = paths::makeTempDirectory();
        test::writeFile(dir / "a.jpg", bytesOf("jpeg"));
        MediaCryptoService service(provider, dir);
        try {
            runTask(service.prepareForUpload(dir / "a.jpg", 1, 3));
            // Reached only if nothing was thrown. An error of another type is not caught below and
            // fails the test as well.
            ADD_FAILURE() << "the upload was prepared without an owner key";
        } catch (const MediaCryptoServiceError& e) {
            EXPECT_EQ(e.kind(), MediaCryptoServiceError::Case::missingOwnerWrappingKey);
        }
    }
    // TearDown does not cover user 0, so the key would otherwise stay for later tests.
    IdentityKeychain::deletePrivateKey(0);
}

TEST_F(SessionMediaKeyWrappingProviderTest, ProcessorKeyOnlyForVideosInScopeThreeOrFour) {
    SessionMediaKeyWrappingProvider provider(client, 42);
    struct Row {
        std::int32_t fileType, scope;
        bool fetched;
    };
    std::size_t expectedRequests = 0;
    for (const Row row : {Row{2, 3, true}, Row{2, 4, true}, Row{1, 3, false}, Row{2, 5, false}, Row{1, 4, false}}) {
        SCOPED_TRACE(std::to_string(row.fileType) + "/" + std::to_string(row.scope));
        const Key key = runTask(provider.processorWrappingPublicKey(row.fileType, row.scope));
        // Adds 1 only for rows that should fetch, so the expected count goes 1, 2, 2, 2, 2 over
        // the five rows. A refused combination must return no key and also send no request.
        expectedRequests += row.fetched;
        EXPECT_EQ(key, row.fetched ? Key(MediaWrappingPublicKey{"processor-key-1", serverKey}) : Key());
        EXPECT_EQ(keyRequests("processor"), expectedRequests);
    }
}

TEST_F(SessionMediaKeyWrappingProviderTest, EveryNamedKeyRequestAsksTheServer) {
    SessionMediaKeyWrappingProvider provider(client, 42);
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(crypto::x25519GenerateKeyPair().privateKey, 42));
    // The crypto service takes a shared provider, so it gets one of its own; the one on the stack
    // is kept for the direct call at the end.
    auto providerPtr = std::make_shared<SessionMediaKeyWrappingProvider>(client, 42);
    const auto dir = paths::makeTempDirectory();
    test::writeFile(dir / "clip.mp4", test::patternBytes(300));
    MediaCryptoService service(providerPtr, dir);

    // Two video uploads one after the other: owner from the keychain, moment and processor keys
    // fetched anew each time and written into the envelopes.
    for (int i = 1; i <= 2; ++i) {
        // File type 2 in scope 3 is a combination that gets a processor key, so one upload uses
        // all three keys.
        const PreparedMediaUpload p = runTask(service.prepareForUpload(dir / "clip.mp4", 2, 3));
        EXPECT_EQ(EncryptedMediaHeaderV1::decode(p.encryptedHeader)->ownerWrapper.keyID, "identity:42");
        EXPECT_EQ(MomentEnvelopeV1::decode(p.momentEnvelope)->momentWrapper->keyID, "moment-key-1");
        EXPECT_EQ(ProcessorEnvelopeV1::decode(p.processorEnvelope)->processorWrapper.keyID, "processor-key-1");
        // After pass i the count is exactly i, so each upload asks once per name and keeps nothing
        // for the next.
        EXPECT_EQ(keyRequests("moment"), static_cast<std::size_t>(i));
        EXPECT_EQ(keyRequests("processor"), static_cast<std::size_t>(i));
    }
    EXPECT_EQ(runTask(provider.fetchKey("moment")), (MediaWrappingPublicKey{"moment-key-1", momentKey}));
    // Two uploads and the direct call make three. The direct call went through another provider,
    // but the count is the server's and covers both.
    EXPECT_EQ(keyRequests("moment"), 3u);
}

TEST_F(SessionMediaKeyWrappingProviderTest, BadKeyTextAndServerErrors) {
    SessionMediaKeyWrappingProvider provider(client, 42);
    struct Row {
        const char* keyText;
        std::optional<Bytes> decoded; // none: the text is refused
    };
    // "AQID" is four characters for the bytes 1, 2, 3. The same text with a line break after it is
    // refused, and so is "AQI", which lacks the padding that would fill its group of four. Empty
    // text is accepted and gives zero bytes.
    for (const Row& row : {Row{"not base64!", std::nullopt}, Row{"AQID\n", std::nullopt}, Row{"AQI", std::nullopt},
                           Row{"AQID", Bytes{1, 2, 3}}, Row{"", Bytes{}}}) {
        SCOPED_TRACE(row.keyText);
        const std::string text = row.keyText;
        // Each pass replaces the handler of the pass before. The handler holds its own copy of the
        // text, since it stays installed after the pass ends. The reply is the key id followed by
        // the key text.
        server.handle("media", "wrapping_key", [text](const test::FakeRequest&) {
            Bytes out;
            BinlogCodec::appendString(out, "k-2");
            BinlogCodec::appendString(out, text);
            return test::FakeReply::ok(std::move(out));
        });
        if (row.decoded) {
            // No length check here: the wrap refuses keys that are not 32 bytes.
            EXPECT_EQ(runTask(provider.momentWrappingPublicKey(1, 3)), (Key{{"k-2", *row.decoded}}));
            continue;
        }
        try {
            runTask(provider.momentWrappingPublicKey(1, 3));
            ADD_FAILURE() << "key text was accepted";
        } catch (const URLError& e) {
            // Text that does not decode is reported as a content error of the URL kind, unlike the
            // failed call below, which arrives as a ZunoError.
            EXPECT_EQ(e.code(), URLError::Code::cannotDecodeContentData);
        }
    }

    server.handle("media", "wrapping_key", [](const test::FakeRequest&) { return test::FakeReply::status(503); });
    try {
        // File type 2 in scope 4 does ask the server; a combination that needs no processor key
        // would return empty without ever meeting the 503.
        runTask(provider.processorWrappingPublicKey(2, 4));
        ADD_FAILURE() << "the server error was swallowed";
    } catch (const ZunoError& e) {
        // Compares the whole error, so both the status and the text built from route and action
        // have to come through unchanged.
        EXPECT_EQ(e, ZunoError::server(503, "media.wrapping_key.internal"));
    }
}

} // namespace
} // namespace zuno
