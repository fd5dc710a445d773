// The session's decryptor over a real client on the fake server's world and the keychain.
#include <gtest/gtest.h>

#include <memory>

#include "app/Media/SessionMediaEncryptedBodyDecryptor.hpp"
#include "app/Security/IdentityKeychain.hpp"
#include "core/Binlog/BinlogReader.hpp"
#include "core/Crypto/E2ECryptoError.hpp"
#include "core/Media/ConfiguredMediaKeyWrappingProvider.hpp"
#include "core/Media/MediaCryptoService.hpp"
#include "core/Media/MediaCryptoServiceError.hpp"
#include "core/Media/MediaDownloadQueue.hpp"
#include "core/Messaging/MediaEnvelopeCrypto.hpp"
#include "core/Messaging/MediaEnvelopeRecords.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/X25519.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"

namespace zuno {
namespace {

using test::runTask;

// One moment photo encrypted for user 7's identity key and stored on the fake server, whose
// header the client fetches; users 7 and 8 both have a key on this device.
class SessionMediaDecryptorTest : public ::testing::Test {
protected:
    // The routes go in before the client connects. The photo is then encrypted, its encrypted body
    // read into memory, and its header registered on the server last, because the header exists
    // only after the encryption. Each test therefore starts with a body in hand and an id under
    // which the client can fetch the matching header.
    void SetUp() override {
        fake::installFakeApiRoutes(server, world);
        me = world.addUser("me", "Me");
        client = apitest::connectClient(server, world.tokenFor(me));

        ASSERT_TRUE(IdentityKeychain::savePrivateKey(user7.privateKey, 7));
        // User 8's key is valid but did not wrap this photo, so a test can tell a wrong key from a
        // missing one.
        ASSERT_TRUE(IdentityKeychain::savePrivateKey(user8.privateKey, 8));

        const auto dir = paths::makeTempDirectory();
        test::writeFile(dir / "photo.jpg", plain);
        // The owner wrapper is made for user 7's public key, so opening it takes user 7's private
        // key, under whatever user number that key is stored.
        auto keys = std::make_shared<ConfiguredMediaKeyWrappingProvider>(MediaWrappingPublicKey{"identity:7", user7.publicKey},
                                                                         MediaWrappingPublicKey{"moment", momentKeys.publicKey});
        MediaCryptoService service(keys, dir);
        prepared = runTask(service.prepareForUpload(dir / "photo.jpg", 1, 3));
        body = test::readFile(prepared.encryptedBodyURL);
        mediaFileID = presignWithHeader(prepared.encryptedHeader, "photo-1");
    }
    void TearDown() override {
        apitest::closeClient(client);
        // Keychain entries do not go away with the fixture. User 9 is in the list because one test
        // stores a key there, although SetUp does not.
        for (std::int64_t user : {7, 8, 9}) IdentityKeychain::deletePrivateKey(user);
    }

    // Registers a header under a new media file id and returns that id. No body is sent: tests
    // hand the body to the decryptor themselves or serve it from a route. A second header for the
    // same body needs its own request id, as "photo-shared" does beside "photo-1".
    std::int64_t presignWithHeader(const Bytes& header, const std::string& requestID) {
        MediaPresignRequest request{requestID, 1, 3, "image/jpeg", "jpg", 100, std::string(64, 'b'), header, 1, {}};
        return runTask(client->presignMedia(request)).id;
    }

    // Runs a decryption that must fail and returns the error as type E, so the test can look at
    // its kind.
    template <class E>
    E failureOf(Task<Bytes> task) {
        return apitest::failureOf<E>(std::move(task));
    }

    test::FakeServer server;
    fake::FakeWorld world;
    std::int64_t me = 0;
    std::shared_ptr<ZunoClient> client;
    crypto::X25519KeyPair user7 = crypto::x25519GenerateKeyPair();
    crypto::X25519KeyPair user8 = crypto::x25519GenerateKeyPair();
    crypto::X25519KeyPair momentKeys = crypto::x25519GenerateKeyPair();
    Bytes plain = test::patternBytes(5000, 11);
    PreparedMediaUpload prepared;
    Bytes body;
    std::int64_t mediaFileID = 0;
};

TEST_F(SessionMediaDecryptorTest, DecryptsWithTheKeyOfItsOwnUserAndPassesTheIdsUnchanged) {
    SessionMediaEncryptedBodyDecryptor decryptor(client, 7);
    EXPECT_EQ(runTask(decryptor.decrypt(body, mediaFileID, 4242)), plain);

    // The other stored key does not open it: the decryptor is bound to its user.
    SessionMediaEncryptedBodyDecryptor other(client, 8);
    EXPECT_EQ(apitest::failureOf<E2ECryptoError>(other.decrypt(body, mediaFileID, 4242)).kind(), E2ECryptoError::Case::decryptionFailed);

    std::vector<std::pair<std::int64_t, std::int64_t>> headerCalls;
    for (const auto& r : server.received()) {
        if (r.envelope.route != "media" || r.envelope.action != "get_header") continue;
        // The request data holds two varints, the file id and then the second id given to decrypt.
        // The first is read in its own statement because the order in which function arguments are
        // evaluated is not fixed.
        BinlogReader reader(r.envelope.data);
        const std::int64_t file = reader.readVarint();
        headerCalls.emplace_back(file, reader.readVarint());
    }
    // Two calls are expected: the decryptor for user 8 also fetched the header before its key
    // failed, and the two decryptors share no stored header.
    EXPECT_EQ(headerCalls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{mediaFileID, 4242}, {mediaFileID, 4242}}));
}

TEST_F(SessionMediaDecryptorTest, ReadsTheKeychainAtEachDecryption) {
    // Nothing is stored for user 9 yet. Building the decryptor still works, and the missing key
    // shows only when decrypt runs.
    SessionMediaEncryptedBodyDecryptor decryptor(client, 9);
    const MediaCryptoServiceError missing = failureOf<MediaCryptoServiceError>(decryptor.decrypt(body, mediaFileID, 0));
    EXPECT_EQ(missing.kind(), MediaCryptoServiceError::Case::missingPrivateUnwrapKey);

    // A key saved after the decryptor was built is used by the next call; a deleted one is missed.
    ASSERT_TRUE(IdentityKeychain::savePrivateKey(user7.privateKey, 9));
    EXPECT_EQ(runTask(decryptor.decrypt(body, mediaFileID, 0)), plain);
    IdentityKeychain::deletePrivateKey(9);
    EXPECT_EQ(failureOf<MediaCryptoServiceError>(decryptor.decrypt(body, mediaFileID, 0)).kind(),
              MediaCryptoServiceError::Case::missingPrivateUnwrapKey);
}

TEST_F(SessionMediaDecryptorTest, MomentEnvelopeWithAccessKeyNeedsNoPrivateKey) {
    const auto header = EncryptedMediaHeaderV1::decode(prepared.encryptedHeader);
    ASSERT_TRUE(header);
    // Recovers the file key the way the owner would, by opening the sealed key in the header's
    // owner wrapper with user 7's private key.
    const Bytes fileKey = MediaEnvelopeCrypto::unwrapKey(*crypto::base64Decode(header->ownerWrapper.sealedKey), user7.privateKey);
    MomentEnvelopeV1 envelope;
    // The nonce has to be the one the body was encrypted with, since the same body is decrypted
    // through this envelope.
    envelope.bodyNonce = header->bodyNonce;
    envelope.purpose = "moment-media-access";
    envelope.accessKey = crypto::base64Encode(fileKey);
    const std::int64_t shared = presignWithHeader(envelope.encode(), "photo-shared");

    // User 9 has no stored key, and a header with an owner wrapper fails for this user, so success
    // here means that the access key in the envelope was enough.
    SessionMediaEncryptedBodyDecryptor keyless(client, 9);
    EXPECT_EQ(runTask(keyless.decrypt(body, shared, 1)), plain);
}

TEST_F(SessionMediaDecryptorTest, DownloadQueueRecordsTheSessionDecryptorsResult) {
    // Serves the encrypted body, so the queue has to download and decrypt it before it can write
    // the photo.
    server.handleHttp("/store/", [this](const test::FakeHttpRequest&) { return test::FakeReply::http(200, body); });
    const auto cache = paths::makeTempDirectory() / "media";
    auto withKey = std::make_shared<MediaDownloadQueue>(nullptr, std::make_shared<SessionMediaEncryptedBodyDecryptor>(client, 7), cache);
    withKey->enqueue(mediaFileID, 0, server.baseURL() + "store/photo.jpg", MediaDownloadPriority::visibleThumbnail);
    const auto file = runTask(withKey->process(mediaFileID));
    EXPECT_EQ(test::readFile(file), plain);
    EXPECT_EQ(withKey->state(mediaFileID), MediaDownloadState::ready(file));

    // This queue shares the cache directory and the file id with the first one, so the test also
    // shows that the photo already written there does not spare a new queue the decryption.
    auto withoutKey = std::make_shared<MediaDownloadQueue>(nullptr, std::make_shared<SessionMediaEncryptedBodyDecryptor>(client, 9), cache);
    withoutKey->enqueue(mediaFileID, 0, server.baseURL() + "store/photo.jpg", MediaDownloadPriority::visibleThumbnail);
    EXPECT_THROW(runTask(withoutKey->process(mediaFileID)), MediaCryptoServiceError);
    // process throws the decryptor's own error, and the queue also records the failure as one that
    // may be tried again, which fits a key that can be stored later.
    EXPECT_TRUE(withoutKey->state(mediaFileID)->is<MediaDownloadState::FailedRetryable>());
}

TEST_F(SessionMediaDecryptorTest, HeaderCallErrorsPassThrough) {
    // Replaces the header route set up by the fixture, so the failure comes before a key is
    // needed.
    server.handle("media", "get_header", [](const test::FakeRequest&) { return test::FakeReply::status(404); });
    SessionMediaEncryptedBodyDecryptor decryptor(client, 7);
    const ZunoError error = failureOf<ZunoError>(decryptor.decrypt(body, mediaFileID, 0));
    EXPECT_TRUE(error.is<ZunoError::Server>());
}

} // namespace
} // namespace zuno
