// Media sends between two users on the fake world: Alice sends, Bob reads the payloads back and
// downloads and opens every body they name.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Media/MediaFileError.hpp"
#include "core/Messaging/ChunkedDownloader.hpp"
#include "core/Messaging/ChunkedUploader.hpp"
#include "core/Messaging/MediaPayloadDecoder.hpp"
#include "core/Messaging/SendDraft.hpp"
#include "core/Network/Api/MediaPayloadCodec.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/core/Api/TwoClientWorld.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"
#include "tests/core/Messaging/ScriptedMediaServer.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno {
namespace {

using apitest::failureOf;
using apitest::key32;

// Moves a reader past one media payload's fields 1 to 12 and its item count.
void skipMediaPayloadHead(BinlogReader& r) {
    (void)r.readVarint();
    // The entries have no length of their own, so each is read field by field in the order
    // written: two strings, then three varints. One read too few or too many would put all later
    // fields out of step.
    const std::int64_t sizes = r.readVarint();
    for (std::int64_t i = 0; i < sizes; ++i) {
        (void)r.readString();
        (void)r.readString();
        (void)r.readVarint();
        (void)r.readVarint();
        (void)r.readVarint();
    }
    (void)r.readBytesView();
    // These entries are read and dropped, however many there are, so that the reader lands on the
    // next field.
    const std::int64_t reserved = r.readVarint();
    for (std::int64_t i = 0; i < reserved; ++i) (void)r.readBytesView();
    (void)r.readBytesView();
    (void)r.readString();
    (void)r.readString();
    (void)r.readVarint();
    (void)r.readVarint();
}

// The item payloads of an album, each a whole kind-2 payload.
std::vector<Bytes> albumItems(const Bytes& payload) {
    BinlogReader r(payload);
    skipMediaPayloadHead(r);
    // The count follows directly after the head, which skipMediaPayloadHead leaves unread for its
    // caller.
    const std::int64_t count = r.readVarint();
    std::vector<Bytes> items;
    for (std::int64_t i = 0; i < count; ++i) {
        // Items carry no length prefix either. The start is noted, the item is read through to its
        // end, and the bytes between the two offsets are copied out, so each item can be decoded
        // by itself.
        const std::size_t start = r.offset();
        skipMediaPayloadHead(r);
        // The item's own count must be read even though it is zero, as it is the last part of the
        // item's bytes. Zero also means that albums do not nest.
        EXPECT_EQ(r.readVarint(), 0);
        items.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(start),
                           payload.begin() + static_cast<std::ptrdiff_t>(r.offset()));
    }
    // Bytes left over here would mean that the count or the layout was misread.
    EXPECT_TRUE(r.isAtEnd());
    return items;
}

// Alice's and Bob's clients share one direct conversation that has a key from the start, with a
// temporary directory for the files that are sent and received.
class MediaSendWorldTest : public ::testing::Test, public apitest::TwoClientWorld {
protected:
    void SetUp() override {
        addAliceAndBob();
        a = apitest::connectClient(server, world.tokenFor(alice), std::make_shared<apitest::ScriptedKeys>(keyMap));
        b = apitest::connectClient(server, world.tokenFor(bob), std::make_shared<apitest::ScriptedKeys>(keyMap));
        // The id comes first because the key is stored under it. Both users then list their
        // conversations, which registers this one with their own ScriptedKeys. Without that,
        // sessionKey would return nullopt whatever the map held.
        conv = test::runTask(a->createDirectConversation(bob));
        (*keyMap)[conv] = key32(5);
        (void)test::runTask(a->listConversations());
        (void)test::runTask(b->listConversations());
        // mkdtemp replaces the six X in place, so it needs a writable string, and the same string
        // names the new directory afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "zuno-media-send-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        closeClients();
        // With an error code passed in, a directory that cannot be removed does not throw out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The MIME types of the uploads begun so far, in the order in which the server received them.
    // Retries or extra uploads would show up as additional entries.
    std::vector<std::string> uploadMimes() const {
        std::vector<std::string> out;
        for (const auto& r : server.received()) {
            if (r.envelope.route != "media" || r.envelope.action != "upload_init") continue;
            // The MIME type is the fourth field of the request, so the three varints before it
            // have to be read past.
            BinlogReader in(r.envelope.data);
            (void)in.readVarint();
            (void)in.readVarint();
            (void)in.readVarint();
            out.push_back(in.readString());
        }
        return out;
    }

    // Bob's view of a message: its payload opened and decoded.
    MediaPayloadDecoder::Decoded bobDecodes(const PulledMessage& m, Bytes* raw = nullptr) {
        // The opened bytes are also handed out through raw when asked for, because albumItems
        // reads the photos of an album from them.
        Bytes payload = test::runTask(b->decryptedPayloadIfNeeded(conv, m.payload, {}));
        auto decoded = MediaPayloadDecoder::decode(payload);
        EXPECT_TRUE(decoded);
        if (raw) *raw = payload;
        // A failed decode has been reported above. An empty result lets the helper return a value,
        // since ASSERT macros cannot be used in a function that returns one.
        return decoded.value_or(MediaPayloadDecoder::Decoded{});
    }
    Bytes bobFetches(const std::string& ref, const Bytes& key) {
        ChunkedDownloader downloader(b);
        return test::runTask(downloader.fetch(ref, key));
    }
    // Every tier of a photo payload opens to a JPEG of the size the payload names.
    void expectPhotoTiersOpen(const MediaPayloadDecoder::Decoded& photo) {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(photo.sizes.size(), 5u);
        // Collects the type letters in payload order, so the comparison after the loop checks both
        // which tiers exist and how they are ordered.
        std::string letters;
        for (const auto& size : photo.sizes) {
            letters += size.type;
            const Bytes jpeg = bobFetches(size.objectRef, size.contentKey);
            // The size named in the payload is that of the opened JPEG, not of the sealed body
            // that travels.
            EXPECT_EQ(static_cast<std::int64_t>(jpeg.size()), size.byteSize);
            const auto image = media::decodeImage(jpeg);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, size.width);
            EXPECT_EQ(image->height, size.height);
        }
        EXPECT_EQ(letters, "smxyw");
        // The small preview sits inside the payload itself and is decoded without a download.
        EXPECT_TRUE(media::decodeImage(photo.strippedThumb));
    }

    std::int64_t conv = 0;
    std::filesystem::path dir;
};

TEST_F(MediaSendWorldTest, PhotoAlbumVoiceDocumentAndVideoReachThePeerWhoOpensEveryBody) {
    // A photo picked as PNG still goes up as JPEG tiers.
    std::vector<double> photoProgress;
    const SendResult photoSent = test::runTask(
        a->sendPhoto({conv, mediatest::rampJpeg(900, 700), "image/png"}, [&](double f) { photoProgress.push_back(f); }));
    ASSERT_FALSE(photoProgress.empty());
    // Equal neighbours count as sorted, so progress may repeat a value but may not go back.
    EXPECT_TRUE(std::is_sorted(photoProgress.begin(), photoProgress.end()));
    EXPECT_EQ(photoProgress.back(), 1.0);

    std::vector<double> albumProgress;
    // One wide and one tall photo, so the two items can be told apart by their sizes later on.
    const std::vector<Bytes> albumPhotos{mediatest::rampJpeg(300, 200), mediatest::rampJpeg(200, 300)};
    const SendResult albumSent = test::runTask(
        a->sendPhotoAlbum({conv, albumPhotos}, [&](double f) { albumProgress.push_back(f); }));
    ASSERT_FALSE(albumProgress.empty());
    EXPECT_TRUE(std::is_sorted(albumProgress.begin(), albumProgress.end()));
    EXPECT_EQ(albumProgress.back(), 1.0);

    const Bytes clip = test::patternBytes(1000, 3);
    test::writeFile(dir / "clip.m4a", clip);
    const SendResult voiceSent = test::runTask(a->sendVoice(dir / "clip.m4a", 3500, conv));

    // A document goes up through the uploader and out as a kind-9 message.
    const Bytes document = test::patternBytes(200'000, 4); // several of the world's 64 KiB parts
    ChunkedUploader uploader(a);
    const auto uploadedDoc = test::runTask(uploader.upload(document, conv, 9, "application/pdf", {}));
    // The payload is put together by hand from what the uploader returned. Without this reference
    // and key Bob could neither find the body nor open it.
    Bytes docPayload = api::encodeDocumentMediaPayload(uploadedDoc.result.objectRef, uploadedDoc.contentKey, "报告.pdf",
                                                       "application/pdf", static_cast<std::int64_t>(document.size()));
    const SendResult docSent =
        test::runTask(a->sendText(SendDraft::make(conv, "", std::nullopt, std::nullopt, std::move(docPayload), 9)));

    // A video picked in another container: the export goes up as MP4 whatever the caller's type.
    test::GeneratedVideo clipVideo;
    clipVideo.width = 96;
    clipVideo.height = 64;
    clipVideo.frames = 12; // half a second
    test::writeGeneratedVideo(dir / "picked.mov", clipVideo);
    std::vector<double> videoProgress;
    const SendResult videoSent = test::runTask(
        a->sendVideo({conv, dir / "picked.mov", "video/quicktime"}, [&](double f) { videoProgress.push_back(f); }));
    // At least two reports are needed for the first and the last to be separate values.
    ASSERT_GE(videoProgress.size(), 2u);
    EXPECT_EQ(videoProgress.front(), 0.3);
    EXPECT_TRUE(std::is_sorted(videoProgress.begin(), videoProgress.end()));
    EXPECT_EQ(videoProgress.back(), 1.0);

    // One photo makes five tiers and the album makes two times five, which gives 15 JPEG uploads.
    // The voice clip, the document and the video follow, 18 in all. The sends run one after
    // another, so the order is fixed.
    std::vector<std::string> expectedMimes(5 + 10, "image/jpeg");
    expectedMimes.push_back("audio/m4a");
    expectedMimes.push_back("application/pdf");
    expectedMimes.push_back("video/mp4");
    EXPECT_EQ(uploadMimes(), expectedMimes);
    EXPECT_EQ(requestsOf("media", "upload_cancel"), 0u);
    // The server holds the payloads sealed: no content key in the clear.
    const auto stored = world.message(voiceSent.messageID);
    ASSERT_TRUE(stored);
    // Sealed bytes might by chance decode to something, so the check is that they do not yield the
    // file name. The second decode runs only if the first gave a value.
    EXPECT_FALSE(MediaPayloadDecoder::decode(stored->payload) &&
                 MediaPayloadDecoder::decode(stored->payload)->attributes.filename == "voice.m4a");

    const auto page = test::runTask(b->pullHistory(conv, 0, 50));
    // Five sends make five messages, listed in the order they were sent, however many uploads each
    // one needed.
    ASSERT_EQ(page.size(), 5u);
    EXPECT_EQ(page[0].messageID, photoSent.messageID);
    EXPECT_EQ(page[1].messageID, albumSent.messageID);
    EXPECT_EQ(page[2].messageID, voiceSent.messageID);
    EXPECT_EQ(page[3].messageID, docSent.messageID);
    EXPECT_EQ(page[0].msgType, 2);
    EXPECT_EQ(page[1].msgType, 3);
    EXPECT_EQ(page[2].msgType, 4);
    EXPECT_EQ(page[3].msgType, 9);
    EXPECT_EQ(page[4].messageID, videoSent.messageID);
    EXPECT_EQ(page[4].msgType, 5);

    {
        SCOPED_TRACE("photo");
        const auto photo = bobDecodes(page[0]);
        EXPECT_EQ(photo.kind, 2);
        EXPECT_EQ(photo.wrappedKey.size(), 32u);
        expectPhotoTiersOpen(photo);
        // The 900 by 700 photo is scaled to a width of 160. Its height would be 124.4, which is
        // stored as 124.
        EXPECT_EQ(photo.sizes[0].width, 160);
        EXPECT_EQ(photo.sizes[0].height, 124);
    }
    {
        SCOPED_TRACE("album");
        Bytes raw;
        // The decoded album is not enough here, as the photos themselves are read from the raw
        // bytes below.
        const auto album = bobDecodes(page[1], &raw);
        EXPECT_EQ(album.kind, 3);
        // The album names no bodies of its own. They belong to its items.
        EXPECT_TRUE(album.sizes.empty());
        const auto items = albumItems(raw);
        ASSERT_EQ(items.size(), 2u);
        for (std::size_t i = 0; i < items.size(); ++i) {
            SCOPED_TRACE(i);
            const auto item = MediaPayloadDecoder::decode(items[i]);
            ASSERT_TRUE(item);
            EXPECT_EQ(item->kind, 2);
            // One key for the whole album.
            EXPECT_EQ(item->wrappedKey, album.wrappedKey);
            if (i == 0) {
                // The album is previewed by its first photo, so the two thumbnails must be
                // identical.
                EXPECT_EQ(album.strippedThumb, item->strippedThumb);
            }
            expectPhotoTiersOpen(*item);
        }
        // The second photo was 200 by 300, and its last tier still has that height, so it was not
        // enlarged.
        EXPECT_EQ(MediaPayloadDecoder::decode(items[1])->sizes.back().height, 300);
    }
    {
        SCOPED_TRACE("voice");
        const auto voice = bobDecodes(page[2]);
        EXPECT_EQ(voice.kind, 4);
        // The name sent is voice.m4a although the file was clip.m4a. The 3500 is the duration
        // given to sendVoice and the 1000 is the length of the clip in bytes.
        EXPECT_EQ(voice.attributes,
                  (MediaPayloadDecoder::Decoded::Attributes{"voice.m4a", "audio/m4a", 3500, 1000}));
        ASSERT_EQ(voice.sizes.size(), 1u);
        EXPECT_EQ(voice.sizes[0].type, "");
        EXPECT_EQ(voice.sizes[0].byteSize, 1000);
        EXPECT_TRUE(voice.strippedThumb.empty());
        // The voice body is opened with the key of the message, where the photo tiers above used
        // the key given with each size.
        EXPECT_EQ(bobFetches(voice.sizes[0].objectRef, voice.wrappedKey), clip);
    }
    {
        SCOPED_TRACE("document");
        const auto doc = bobDecodes(page[3]);
        EXPECT_EQ(doc.kind, 9);
        EXPECT_EQ(doc.attributes.filename, "报告.pdf");
        EXPECT_EQ(doc.attributes.byteSize, 200'000);
        ASSERT_EQ(doc.sizes.size(), 1u);
        EXPECT_EQ(bobFetches(doc.sizes[0].objectRef, doc.wrappedKey), document);
        // Opened under another message's key, the body does not open.
        const auto voice = bobDecodes(page[2]);
        // A wrong key has to raise an error and must not return garbage as if it were the
        // document.
        EXPECT_THROW((void)bobFetches(doc.sizes[0].objectRef, voice.wrappedKey), CryptoError);
    }
    {
        SCOPED_TRACE("video");
        const auto video = bobDecodes(page[4]);
        EXPECT_EQ(video.kind, 5);
        EXPECT_EQ(video.attributes.mimeType, "video/mp4");
        // The clip lasts about 500 ms, and the range leaves 100 ms on either side for what the
        // export does to it.
        EXPECT_GE(video.attributes.durationMs, 400);
        EXPECT_LE(video.attributes.durationMs, 600);
        EXPECT_TRUE(media::decodeImage(video.strippedThumb));
        ASSERT_EQ(video.sizes.size(), 1u);
        EXPECT_EQ(video.sizes[0].type, "");
        EXPECT_EQ(video.sizes[0].width, 96);
        EXPECT_EQ(video.sizes[0].height, 64);
        // The opened body plays as the video Alice picked.
        const Bytes mp4 = bobFetches(video.sizes[0].objectRef, video.wrappedKey);
        // The size must be that of the exported MP4, as this is the body Bob receives, and not
        // that of the picked file.
        EXPECT_EQ(static_cast<std::int64_t>(mp4.size()), video.attributes.byteSize);
        EXPECT_EQ(video.sizes[0].byteSize, video.attributes.byteSize);
        test::writeFile(dir / "received.mp4", mp4);
        // The inspection works on a file, so the received bytes are written out first.
        const auto facts = test::inspectVideoFile(dir / "received.mp4");
        EXPECT_FALSE(facts.videoCodec.empty());
        EXPECT_EQ(facts.width, 96);
        EXPECT_EQ(facts.height, 64);
        EXPECT_GT(facts.videoPackets, 0);
    }
}

TEST_F(MediaSendWorldTest, FailedStepsSendNoMessage) {
    const auto sendsBefore = requestsOf("im", "send_message");

    // Not an image: no media call at all.
    EXPECT_EQ(failureOf<ZunoError>(a->sendPhoto({conv, bytesOf("GIF89a not really"), "image/gif"})),
              ZunoError::payload("decode source image"));
    // A voice file that is not there: the file error, before any media call.
    try {
        (void)test::runTask(a->sendVoice(dir / "missing.m4a", 1000, conv));
        ADD_FAILURE() << "sent";
    } catch (const MediaFileError& e) {
        EXPECT_EQ(e.code(), MediaFileError::Code::fileNoSuchFile);
    }
    // A video that cannot be processed: the pipeline's error, unchanged.
    const ZunoError videoFailure = failureOf<ZunoError>(a->sendVideo({conv, dir / "missing.mov", "video/mp4"}));
    EXPECT_TRUE(videoFailure.is<ZunoError::Payload>()) << videoFailure.what();
    // One count covers all three failures above: none of them got as far as starting an upload.
    EXPECT_EQ(requestsOf("media", "upload_init"), 0u);

    // An album whose second image is not an image: the first stays uploaded, nothing is sent.
    const std::vector<Bytes> broken{mediatest::rampJpeg(40, 30), bytesOf("nope")};
    EXPECT_EQ(failureOf<ZunoError>(a->sendPhotoAlbum({conv, broken})),
              ZunoError::payload("MediaPipeline: cannot decode image data"));
    // The five tiers of the first photo were finished before the second was found to be
    // unreadable.
    EXPECT_EQ(requestsOf("media", "upload_finalize"), 5u);

    // A part refused on the third tier ends the photo send with that error.
    auto chunkCalls = std::make_shared<std::atomic<int>>(0);
    server.handle("media", "upload_chunk", fake::apiRoute(world, [this, chunkCalls](std::int64_t me, BinlogReader& r) {
        // The fields must be read in the order the client writes them: upload id, part index,
        // bytes, end flag.
        const std::int64_t id = r.readVarint();
        const auto index = static_cast<std::int32_t>(r.readVarint());
        const ByteView part = r.readBytesView();
        const bool eof = r.readByte() != 0;
        // Counts from the moment this handler is installed. The photo is small enough for one part
        // per tier, so the third call is the third tier. The counter is shared with the handler
        // and thus lives as long as it does.
        const bool refuse = ++*chunkCalls == 3;
        // A refused part never reaches putChunk, because the condition stops at the first false
        // value.
        const bool accepted = !refuse && world.putChunk(me, id, index, part, eof) >= 0;
        Bytes out;
        BinlogCodec::appendVarint(out, index + 1);
        // The reply is well formed and merely says that the part was not accepted. The client has
        // to turn that into the 409 expected below.
        BinlogCodec::appendBool(out, accepted);
        return out;
    }));
    EXPECT_EQ(failureOf<ZunoError>(a->sendPhoto({conv, mediatest::rampJpeg(64, 48), "image/jpeg"})),
              ZunoError::server(409, "media.chunkRejected"));
    // The count was 5 after the album, and two tiers of this photo were finished before the third
    // was refused.
    EXPECT_EQ(requestsOf("media", "upload_finalize"), 7u);
    EXPECT_EQ(requestsOf("media", "upload_cancel"), 0u);

    // None of the five failed sends left a message behind.
    EXPECT_EQ(requestsOf("im", "send_message"), sendsBefore);
}

TEST_F(MediaSendWorldTest, EmptyAlbumAndEmptyVoiceClipStillSend) {
    bool reported = false;
    const SendResult album = test::runTask(a->sendPhotoAlbum({conv, {}}, [&](double) { reported = true; }));
    // With no photos there is nothing to upload, so the progress callback is never called, not
    // even with a final 1.0.
    EXPECT_FALSE(reported);
    EXPECT_EQ(requestsOf("media", "upload_init"), 0u);

    test::writeFile(dir / "empty.m4a", Bytes{});
    const SendResult voice = test::runTask(a->sendVoice(dir / "empty.m4a", 0, conv));
    // The sealed body is never empty, so the clip still goes up.
    EXPECT_EQ(requestsOf("media", "upload_init"), 1u);

    const auto page = test::runTask(b->pullHistory(conv, 0, 50));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].messageID, album.messageID);
    EXPECT_EQ(page[0].msgType, 3);
    Bytes raw;
    const auto decodedAlbum = bobDecodes(page[0], &raw);
    EXPECT_EQ(decodedAlbum.kind, 3);
    EXPECT_TRUE(decodedAlbum.strippedThumb.empty());
    // The album's count is present and zero, so albumItems reads to the end of the payload and
    // returns nothing.
    EXPECT_TRUE(albumItems(raw).empty());

    EXPECT_EQ(page[1].messageID, voice.messageID);
    const auto decodedVoice = bobDecodes(page[1]);
    // The size given is that of the clip, which is zero, even though the sealed body that was
    // uploaded is not empty.
    EXPECT_EQ(decodedVoice.attributes.byteSize, 0);
    EXPECT_EQ(bobFetches(decodedVoice.sizes.at(0).objectRef, decodedVoice.wrappedKey), Bytes{});
}

} // namespace
} // namespace zuno
