// The chunked uploader and downloader against scripted media routes over a real connection.
#include <gtest/gtest.h>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/ChunkedDownloader.hpp"
#include "core/Messaging/ChunkedUploader.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Sha256.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/core/Messaging/ScriptedMediaTest.hpp"

namespace zuno {
namespace {

using apitest::failureOf;
using mediatest::RecordedUpload;

// Each test gets a fresh fixture, so its uploads are recorded from ordinal 0 and a test can find
// its own by the order in which it made them.
class ChunkedTransferTest : public mediatest::ScriptedMediaTest {
protected:
    // Runs one upload to its end and returns its outcome; a failure comes out as an exception. The
    // fixed arguments 42, 9 and "application/pdf" are what the tests later look for in the
    // server's record.
    ChunkedUploader::Outcome upload(Bytes plaintext, std::vector<double>* progress = nullptr,
                                    std::optional<Bytes> key = std::nullopt, Bytes thumb = fromHex("ff d8 01")) {
        ChunkedUploader uploader(client);
        MediaProgress report;
        // Without a vector the report stays an empty function, so these calls also cover an upload
        // that nobody watches.
        if (progress) report = [progress](double f) { progress->push_back(f); };
        return test::runTask(uploader.upload(std::move(plaintext), 42, 9, "application/pdf", std::move(thumb),
                                             std::move(report), std::move(key)));
    }

};

// Sealing adds 28 bytes, so every size here is the plaintext plus 28: 600000 becomes 600028 and
// leaves as 524288 and 75740. The count announced up front is an estimate made before the server
// has named its part size, so it can differ from the number of parts sent.
TEST_F(ChunkedTransferTest, SealedBodyIsSplitIntoPartsOfTheServersSize) {
    struct Case {
        const char* name;
        std::size_t plaintext;
        std::int64_t serverPartSize;
        std::int32_t partsExpected;
        std::vector<std::size_t> parts;
    };
    // The fourth number is the announced count, the list is what really arrives. With 100 bytes
    // and parts of 64, 128 sealed bytes are announced as 1 part but sent as 2; with parts of
    // 1048576, 524289 bytes are announced as 2 and sent as 1.
    const std::vector<Case> cases{
        {"empty body still goes out as one sealed part", 0, 524288, 1, {28}},
        {"seals to exactly one estimated part", 524288 - 28, 524288, 1, {524288}},
        {"one byte more needs a second part", 524288 - 27, 524288, 2, {524288, 1}},
        {"exact multiple of a small part size", 100, 64, 1, {64, 64}},
        {"the worked example", 600000, 524288, 2, {524288, 600028 - 524288}},
        {"a larger server part covers both estimated parts", 524288 - 27, 1048576, 2, {524289}},
        {"part size 0 counts as 1", 2, 0, 1, std::vector<std::size_t>(30, 1)},
        {"negative part size counts as 1", 0, -5, 1, std::vector<std::size_t>(28, 1)},
    };
    // Each case makes exactly one upload on the same server, so the case index is also the ordinal
    // of its recorded upload.
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& tc = cases[c];
        SCOPED_TRACE(tc.name);
        media.partSize = tc.serverPartSize;
        const Bytes plaintext = test::patternBytes(tc.plaintext, static_cast<std::uint32_t>(c + 1));
        std::vector<double> progress;
        const auto outcome = upload(plaintext, &progress);

        const RecordedUpload u = media.uploads().at(c);
        const std::size_t sealedSize = tc.plaintext + 28;
        EXPECT_EQ(u.conversationID, 42);
        EXPECT_EQ(u.kind, 9);
        EXPECT_EQ(u.mimeHint, "application/pdf");
        EXPECT_EQ(u.declaredBytes, static_cast<std::int64_t>(sealedSize));
        EXPECT_EQ(u.partsExpected, tc.partsExpected);
        EXPECT_EQ(u.partSizes, tc.parts);
        // Indexes must run from 0 without gaps and in order of arrival, since the server appends
        // each part to what it already has.
        std::vector<std::int32_t> indexes(tc.parts.size());
        for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<std::int32_t>(i);
        EXPECT_EQ(u.partIndexes, indexes);
        std::vector<bool> ends(tc.parts.size(), false);
        // Just the last part may carry the end flag. Every case lists at least one part, so back()
        // is valid.
        ends.back() = true;
        EXPECT_EQ(u.endFlags, ends);

        // What the server holds is the sealed body the hash names, and it opens to the plaintext.
        ASSERT_EQ(u.received.size(), sealedSize);
        // The hash covers the sealed bytes, not the plaintext. The digest is copied into Bytes so
        // that both sides compare as the same type.
        const auto digest = crypto::sha256(u.received);
        EXPECT_EQ(u.encryptedHash, Bytes(digest.begin(), digest.end()));
        EXPECT_EQ(ChaChaBlobCrypto::decrypt(u.received, outcome.contentKey), plaintext);

        // One report per accepted part: the share sent so far, ending at exactly 1.
        std::vector<double> expected;
        // The expected shares are built from the running byte count with one division each,
        // because the comparison is exact; adding up fractions could round differently. For 600028
        // bytes the reports are 524288/600028, about 0.874, and then 1.
        std::size_t sent = 0;
        for (std::size_t part : tc.parts) {
            sent += part;
            expected.push_back(static_cast<double>(sent) / static_cast<double>(sealedSize));
        }
        EXPECT_EQ(progress, expected);
        // Stops the test here if nothing was reported, as back() on an empty vector is undefined.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);

        EXPECT_EQ(u.finalizedThumb, fromHex("ff d8 01"));
        // The fake server derives both names from the upload's id, so the first case expects
        // obj-100 and ckh-100. The thumbnail comes back as it was given.
        EXPECT_EQ(outcome.result, (ChunkedUploadResult{"obj-" + std::to_string(u.uploadID),
                                                       "ckh-" + std::to_string(u.uploadID), fromHex("ff d8 01")}));
    }
    EXPECT_EQ(media.cancels(), 0);
}

// Makes four uploads of one body, two under a given key and two without, and tells them apart by
// their ordinals 0 to 3.
TEST_F(ChunkedTransferTest, ContentKeysAndThumbnails) {
    const Bytes body = test::patternBytes(1000);
    const Bytes given = ChaChaBlobCrypto::generateContentKey();

    // A given key is used and handed back; an empty thumbnail travels as empty.
    const auto first = upload(body, nullptr, given, {});
    const auto second = upload(body, nullptr, given, {});
    EXPECT_EQ(first.contentKey, given);
    EXPECT_EQ(second.contentKey, given);
    EXPECT_TRUE(first.result.strippedThumb.empty());
    auto uploads = media.uploads();
    // The recorded thumbnail is optional: equality with empty Bytes also proves that the finalize
    // call arrived, which an unset value would not.
    EXPECT_EQ(uploads[0].finalizedThumb, Bytes{});
    // One body sealed twice under one key still gives two different sealed bodies and hashes.
    EXPECT_NE(uploads[0].received, uploads[1].received);
    EXPECT_NE(uploads[0].encryptedHash, uploads[1].encryptedHash);
    // The second body opens under the same key, so the difference above does not come from a
    // different key.
    EXPECT_EQ(ChaChaBlobCrypto::decrypt(uploads[1].received, given), body);

    // Without a key each upload makes its own.
    const auto third = upload(body);
    const auto fourth = upload(body);
    // ChaCha20 takes a 256-bit key, which is 32 bytes.
    EXPECT_EQ(third.contentKey.size(), 32u);
    EXPECT_NE(third.contentKey, fourth.contentKey);
    EXPECT_NE(third.contentKey, given);
    // uploads() returns a copy, so it has to be taken again to see the third and fourth upload.
    uploads = media.uploads();
    EXPECT_EQ(ChaChaBlobCrypto::decrypt(uploads[2].received, third.contentKey), body);
    EXPECT_EQ(ChaChaBlobCrypto::decrypt(uploads[3].received, fourth.contentKey), body);
}

// Both uploads go through one uploader, which shows that it can be used again after a failure.
TEST_F(ChunkedTransferTest, FailuresStopTheUploadWhereTheyHappen) {
    media.partSize = 400;
    const Bytes body = test::patternBytes(1000); // 1028 sealed: parts of 400, 400, 228

    // A refused second part: the first was sent and reported, nothing follows.
    media.refuseUpload = 0;
    // The fake answers a refused part with an ok reply whose accepted flag is false; the 409
    // expected below is what the client makes of that flag.
    media.refusePart = 1;
    std::vector<double> progress;
    ChunkedUploader uploader(client);
    MediaProgress report = [&progress](double f) { progress.push_back(f); };
    EXPECT_EQ(failureOf<ZunoError>(uploader.upload(body, 1, 2, "image/jpeg", {}, report)),
              ZunoError::server(409, "media.chunkRejected"));
    auto u = media.uploads().at(0);
    // The server records accepted parts and refuses just index 1, so a part 2 sent after the
    // refusal would show up here.
    EXPECT_EQ(u.partIndexes, (std::vector<std::int32_t>{0}));
    EXPECT_FALSE(u.finalizedThumb);
    EXPECT_EQ(progress, (std::vector<double>{400.0 / 1028.0}));

    // A refused finalize: every part went out and progress reached 1 first.
    media.refuseUpload.reset();
    media.finalizeStatus = 500;
    // Both uploads report into this vector; clearing it makes the last value below belong to the
    // second one.
    progress.clear();
    const auto failure = failureOf<ZunoError>(uploader.upload(body, 1, 2, "image/jpeg", {}, report));
    EXPECT_TRUE(failure.is<ZunoError::Server>()) << failure.what();
    u = media.uploads().at(1);
    EXPECT_EQ(u.partIndexes, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(progress.back(), 1.0);

    // Neither failure cancels the server-side upload.
    EXPECT_EQ(media.cancels(), 0);
}

// A part size below 1 counts as 1, so a server could ask for one request per byte. The uploader
// compares the rounded-up count with its bound: 1028 bytes in parts of 400 make 3 parts, which
// passes a bound of 3 and fails a bound of 2.
TEST_F(ChunkedTransferTest, PartCountIsBoundedWhateverTheServersPartSize) {
    struct Case {
        const char* name;
        std::int64_t maxParts;
        std::int64_t serverPartSize;
        std::size_t sealedSize;
        bool refused;
    };
    const Case cases[] = {
        {"one-byte parts of a body larger than the default bound", ChunkedUploader::defaultMaxParts, 0,
         ChunkedUploader::defaultMaxParts + 1, true},
        {"negative part size, just over a small bound", 50, -1, 51, true},
        {"exactly at the bound", 50, 0, 50, false},
        {"ordinary part size far under the bound", 3, 400, 1028, false},
        {"one part more than the bound allows", 2, 400, 1028, true},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& tc = cases[c];
        SCOPED_TRACE(tc.name);
        media.partSize = tc.serverPartSize;
        ChunkedUploader uploader(client, tc.maxParts);
        std::vector<double> progress;
        MediaProgress report = [&progress](double f) { progress.push_back(f); };
        // Taking off the 28 bytes of sealing makes the sealed body hit the size in the table
        // exactly. The smallest entry is 50, so the subtraction cannot wrap.
        auto task = uploader.upload(test::patternBytes(tc.sealedSize - 28), 1, 2, "image/jpeg", {}, report);
        if (tc.refused) {
            const auto failure = failureOf<ZunoError>(std::move(task));
            ASSERT_TRUE(failure.is<ZunoError::Payload>()) << failure.what();
            EXPECT_NE(std::string(failure.what()).find("part size"), std::string::npos) << failure.what();
            // The part size is known only from the reply to the init call, so a refused case still
            // leaves a recorded upload, and the index c stays in step with the table.
            const RecordedUpload u = media.uploads().at(c);
            EXPECT_TRUE(u.partIndexes.empty()); // refused before the first part
            EXPECT_FALSE(u.finalizedThumb);
            EXPECT_TRUE(progress.empty());
        } else {
            test::runTask(std::move(task));
            EXPECT_EQ(media.uploads().at(c).received.size(), tc.sealedSize);
            EXPECT_EQ(progress.back(), 1.0);
        }
    }
    EXPECT_EQ(media.cancels(), 0);
}

// The 5028 sealed bytes go up in 17 parts of at most 300 but must come back with a single request.
TEST_F(ChunkedTransferTest, DownloadFetchesTheWholeObjectOnceAndOpensIt) {
    media.partSize = 300;
    const Bytes body = test::patternBytes(5000, 7);
    const auto uploaded = upload(body);
    const std::string ref = uploaded.result.objectRef;

    ChunkedDownloader downloader(client);
    EXPECT_EQ(test::runTask(downloader.fetch(ref, uploaded.contentKey)), body);
    auto gets = media.gets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].objectRef, ref);
    // The fake returns the whole object whatever range is asked for, so the range has to be
    // checked in the recorded request.
    EXPECT_EQ(gets[0].rangeStart, 0);
    EXPECT_EQ(gets[0].rangeEnd, 0);

    // Anything but the whole sealed body under its key fails to open.
    const Bytes sealed = media.object(ref);
    Bytes flipped = sealed;
    // Byte 2514 of 5028 lies well inside the ciphertext, away from the nonce and the tag at the
    // end.
    flipped[sealed.size() / 2] ^= 0x01;
    Bytes badTag = sealed;
    badTag.back() ^= 0x80;
    const Bytes shortened(sealed.begin(), sealed.end() - 1);
    const Bytes firstPartOnly(sealed.begin(), sealed.begin() + 300);
    struct Case {
        const char* name;
        Bytes stored;
        Bytes key;
    };
    // The last case stores the intact body again, so the key is all that is wrong there. The
    // 20-byte case must give the same error as the others although it has no room for a nonce and
    // a tag.
    const std::vector<Case> cases{
        {"flipped ciphertext byte", flipped, uploaded.contentKey},
        {"damaged tag", badTag, uploaded.contentKey},
        {"one byte short", shortened, uploaded.contentKey},
        {"only the first part", firstPartOnly, uploaded.contentKey},
        {"shorter than nonce and tag", Bytes(20, 0), uploaded.contentKey},
        {"wrong key", sealed, ChaChaBlobCrypto::generateContentKey()},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        media.storeObject(ref, tc.stored);
        ChunkedDownloader again(client);
        try {
            (void)test::runTask(again.fetch(ref, tc.key));
            // Reached only if the damaged body opened. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "opened";
        } catch (const CryptoError& e) {
            EXPECT_EQ(e.code(), CryptoError::Code::authenticationFailure);
        }
    }

    // A missing object is the server's error, unchanged.
    ChunkedDownloader missing(client);
    EXPECT_TRUE(failureOf<ZunoError>(missing.fetch("obj-none", uploaded.contentKey)).is<ZunoError::Server>());
}

// The uploader and downloader must not keep the client alive: they are built while it exists, and
// the expected error appears once the test has dropped its own pointer.
TEST_F(ChunkedTransferTest, ReleasedClientFailsBothOperationsWithoutAServerCall) {
    auto gone = apitest::connectClient(server, "token-b");
    ChunkedUploader uploader(gone);
    ChunkedDownloader downloader(gone);
    // This client is separate from the fixture's, which TearDown closes, so the test has to close
    // it itself before letting go.
    apitest::closeClient(gone);
    gone.reset();
    const std::size_t before = mediaRequests();
    EXPECT_EQ(failureOf<ZunoError>(uploader.upload(Bytes{1, 2, 3}, 1, 2, "image/jpeg", {})),
              ZunoError::network("client deallocated"));
    EXPECT_EQ(failureOf<ZunoError>(downloader.fetch("obj-1", Bytes(32, 1))), ZunoError::network("client deallocated"));
    EXPECT_EQ(mediaRequests(), before);
}

} // namespace
} // namespace zuno
