// Video processing of the media pipeline against the fake world's chunked media routes, with
// videos written on the spot.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>

#include "core/Binlog/BinlogReader.hpp"
#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/ChunkedDownloader.hpp"
#include "core/Messaging/MediaPipeline.hpp"
#include "core/Messaging/VideoMeasures.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "tests/core/Api/ApiTestSupport.hpp"
#include "tests/support/GeneratedVideo.hpp"
#include "tests/support/fake/FakeApiRoutes.hpp"
#include "tests/support/fake/FakeRouteSupport.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using namespace zuno::apitest;
using test::GeneratedVideo;

// The two values of an upload_init request that the tests compare, as decoded by uploadInits.
struct UploadInit {
    std::int32_t kind = 0;
    std::string mime;
};

class VideoProcessingTest : public ::testing::Test {
protected:
    // The routes go in before any client connects, and both users must exist before their tokens
    // and the direct conversation are requested. Two clients are kept so that one can upload and
    // the other can fetch.
    void SetUp() override {
        fake::installFakeApiRoutes(server, world);
        alice = world.addUser("alice", "Alice");
        bob = world.addUser("bob", "Bob");
        a = connectClient(server, world.tokenFor(alice));
        b = connectClient(server, world.tokenFor(bob));
        conv = test::runTask(a->createDirectConversation(bob));
        sources = paths::dataRoot() / "picked";
        paths::ensurePrivateDirectory(sources);
    }
    void TearDown() override {
        closeClient(a);
        closeClient(b);
    }

    fs::path write(const GeneratedVideo& video, const std::string& name) {
        fs::path file = sources / name;
        test::writeGeneratedVideo(file, video);
        return file;
    }

    // What the exports leave in the app's temporary area.
    static std::set<fs::path> scratchEntries() {
        std::set<fs::path> out;
        const fs::path tmp = paths::cacheRoot() / "tmp";
        // A missing directory and an empty one give the same empty set, so an export that creates
        // tmp and then clears it still compares equal. Only paths are collected; changed contents
        // would go unnoticed.
        if (!fs::exists(tmp)) return out;
        for (const auto& e : fs::recursive_directory_iterator(tmp)) out.insert(e.path());
        return out;
    }

    // Takes the path by value so the coroutine owns it while suspended; the pipeline lives in the
    // same frame until the upload ends. Reports are appended to progress, so a test that calls
    // this repeatedly must clear the vector itself if it checks it.
    Task<MediaPipelineResult> process(fs::path file) {
        MediaPipeline pipeline(a, MediaPipeline::ChatSealing::unsealed);
        MediaProgress onProgress = [this](double f) { progress.push_back(f); };
        co_return co_await pipeline.processVideo(std::move(file), conv, std::move(onProgress));
    }

    // Rebuilds the list from the raw requests the server received, in their order there, so it
    // shows what was really sent rather than what the pipeline returned.
    std::vector<UploadInit> uploadInits() const {
        std::vector<UploadInit> out;
        for (const auto& r : server.received()) {
            if (r.envelope.route != "media" || r.envelope.action != "upload_init") continue;
            // The reads must follow the order on the wire: a varint to skip, the kind, another
            // varint to skip, then the MIME string.
            BinlogReader reader(r.envelope.data);
            (void)reader.readVarint();
            UploadInit init;
            init.kind = fake::readInt32Field(reader);
            (void)reader.readVarint();
            init.mime = reader.readString();
            out.push_back(init);
        }
        return out;
    }

    // The reports an upload of `plain` bytes gives in the fake's 64 KiB parts, after the export's 0.3.
    static std::vector<double> expectedProgress(std::size_t plain) {
        // Progress counts the sealed length, 28 bytes more than the plain data. For 100,000 plain
        // bytes the total is 100,028, the parts end at 65,536 and 100,028, and the reports are
        // 0.3, about 0.7586 and 1.0. The caller compares doubles exactly, so the form of this
        // formula matters.
        std::vector<double> out{0.3};
        const std::size_t sealed = plain + 28;
        for (std::size_t end = 0; end < sealed;) {
            end = std::min(end + 64 * 1024, sealed);
            out.push_back(0.3 + 0.7 * (static_cast<double>(end) / static_cast<double>(sealed)));
        }
        return out;
    }

    // Members are destroyed in reverse order: the clients go before the world and the server they
    // talk to, and the log capture goes last.
    test::LogCapture logs;
    test::FakeServer server;
    fake::FakeWorld world;
    std::int64_t alice = 0, bob = 0, conv = 0;
    std::shared_ptr<ZunoClient> a, b;
    fs::path sources;
    std::vector<double> progress;
};

TEST_F(VideoProcessingTest, ExportsMeasuresUploadsAndReportsProgress) {
    GeneratedVideo video;
    video.audio = true;
    const fs::path source = write(video, "clip.mp4");
    const auto sourceBytes = fs::file_size(source);
    // Taken after the source is written and before processing, so only entries the pipeline adds
    // can make the later comparison differ.
    const auto scratchBefore = scratchEntries();

    const MediaPipelineResult result = test::runTask(process(source));

    ASSERT_EQ(result.pairedSizes.size(), 1u);
    const auto& [size, upload] = result.pairedSizes[0];
    EXPECT_EQ(size.type, "");
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 48);
    EXPECT_EQ(result.width, 64);
    EXPECT_EQ(result.height, 48);
    // The reported size is that of the plain export, not of the longer sealed upload.
    EXPECT_EQ(result.byteSize, static_cast<std::int64_t>(size.data.size()));
    // The data are the exported MP4, not the picked file.
    ASSERT_GT(size.data.size(), 8u);
    // Bytes 4 to 7 of an MP4 hold the type of its first box, here the file type box.
    EXPECT_EQ(stringOf(ByteView(size.data).subspan(4, 4)), "ftyp");
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(fs::file_size(source), sourceBytes);
    // Half a second, give or take the sound's encoder delay; never rounded up from the truth.
    EXPECT_GE(result.durationMs, 490);
    EXPECT_LE(result.durationMs, 560);

    // The first frame's stripped thumbnail: a 17x17 JPEG, sent with the upload and returned.
    ASSERT_FALSE(result.strippedThumb.empty());
    const auto thumb = media::decodeImage(result.strippedThumb);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width, 17);
    EXPECT_EQ(thumb->height, 17);
    EXPECT_EQ(upload.strippedThumb, result.strippedThumb);

    // Uploaded once, as a video, under the returned key.
    const auto inits = uploadInits();
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].kind, 5);
    EXPECT_EQ(inits[0].mime, "video/mp4");
    ASSERT_EQ(result.contentKey.size(), 32u);
    EXPECT_EQ(upload.contentKeyHandle, "ckh-" + upload.objectRef);
    // Fetches through the other user's client, so matching bytes show that the returned reference
    // and key are enough for the other side of the conversation to recover the export.
    ChunkedDownloader downloader(b);
    EXPECT_EQ(test::runTask(downloader.fetch(upload.objectRef, result.contentKey)), size.data);
    const fs::path roundTrip = sources / "fetched.mp4";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is inspected below.
    std::ofstream(roundTrip, std::ios::binary)
        .write(reinterpret_cast<const char*>(size.data.data()), static_cast<std::streamsize>(size.data.size()));
    const auto facts = test::inspectVideoFile(roundTrip);
    EXPECT_EQ(facts.videoCodec, "h264");
    EXPECT_EQ(facts.audioCodec, "aac");
    EXPECT_EQ(facts.width, 64);
    EXPECT_EQ(facts.height, 48);

    // Compares the whole sequence, so a missing, repeated or out-of-order report fails as well as
    // a wrong final value.
    EXPECT_EQ(progress, expectedProgress(size.data.size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(scratchEntries(), scratchBefore) << "the export was left behind";
}

TEST_F(VideoProcessingTest, QuarterTurnsSwapTheDisplaySizeAndEveryCallHasItsOwnKey) {
    std::vector<Bytes> keys;
    // Odd quarter turns exchange the sides, so the 64x48 picture must be reported as 48x64.
    // Testing both directions matters because the size alone cannot tell one turn from three.
    for (int turns : {1, 3}) {
        SCOPED_TRACE(testing::Message() << turns << " quarter turns");
        GeneratedVideo video;
        video.quarterTurns = turns;
        const auto result = test::runTask(process(write(video, "turned.mp4")));
        EXPECT_EQ(result.width, 48);
        EXPECT_EQ(result.height, 64);
        EXPECT_EQ(result.pairedSizes.at(0).first.width, 48);
        EXPECT_EQ(result.pairedSizes.at(0).first.height, 64);
        // The thumbnail shows the upright picture: the stored top-left marker moved to the
        // top-right corner (one turn) or the bottom-left corner (three turns).
        const auto thumb = media::decodeImage(result.strippedThumb);
        ASSERT_TRUE(thumb);
        const auto red = [&](int x, int y) { return thumb->rgba[static_cast<std::size_t>((y * thumb->width + x) * 4)]; };
        // Coordinates 1 and 15 sit one pixel inside the edges of the 17x17 thumbnail. One turn
        // expects the marker at (15, 1), three turns at (1, 15); a turn the wrong way would swap
        // these and fail the check below.
        const int mx = turns == 1 ? 15 : 1, my = turns == 1 ? 1 : 15;
        EXPECT_GT(red(mx, my), 180) << "marker corner";
        // These two corners must stay dark in both cases. The gap between 110 and 180 leaves room
        // for scaling and JPEG loss.
        EXPECT_LT(red(1, 1), 110) << "top-left corner";
        EXPECT_LT(red(15, 15), 110) << "bottom-right corner";
        keys.push_back(result.contentKey);
    }
    // Both entries exist here, because a failed ASSERT in the loop would already have left the
    // test.
    EXPECT_NE(keys[0], keys[1]);
}

TEST_F(VideoProcessingTest, SoundWithoutPictureIsSentWithNoSizeAndNoThumbnail) {
    GeneratedVideo sound;
    // No frames but sound: the export still succeeds, and the absent picture shows up as zero
    // sizes and an empty thumbnail rather than an error.
    sound.frames = 0;
    sound.audio = true;
    const auto result = test::runTask(process(write(sound, "voice.mp4")));
    EXPECT_EQ(result.width, 0);
    EXPECT_EQ(result.height, 0);
    EXPECT_TRUE(result.strippedThumb.empty());
    ASSERT_EQ(result.pairedSizes.size(), 1u);
    // The upload must carry no thumbnail either, yet it still gets an object reference.
    EXPECT_TRUE(result.pairedSizes[0].second.strippedThumb.empty());
    EXPECT_FALSE(result.pairedSizes[0].second.objectRef.empty());
    EXPECT_GT(result.durationMs, 400);
    EXPECT_EQ(uploadInits().size(), 1u);
}

TEST_F(VideoProcessingTest, FailuresThrowTheirReasonAndLeaveNoExportBehind) {
    const fs::path garbage = sources / "garbage.mov";
    std::ofstream(garbage) << "not a video";
    const fs::path damaged = write({}, "damaged.mp4");
    // Overwrites the media data of a finished video, so this case gets past the opening step that
    // stops the other two and fails later, when no picture can be decoded.
    test::zeroMediaData(damaged);
    struct Case {
        fs::path file;
        std::string reason;
    };
    // An unreadable file and a missing one give the same reason; only the damaged video reaches
    // the export failure.
    const Case cases[] = {
        {garbage, "MediaPipeline: AVAssetExportSession unavailable"},
        {sources / "missing.mp4", "MediaPipeline: AVAssetExportSession unavailable"},
        {damaged, "MediaPipeline: export failed: the video track has no decodable picture"},
    };
    const auto scratchBefore = scratchEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        // The vector is shared by all calls in this test, so it is emptied to judge each case
        // alone.
        progress.clear();
        EXPECT_EQ(failureOf<ZunoError>(process(c.file)), ZunoError::payload(c.reason));
        // Even the 0.3 report is absent, since it is due only once the export has succeeded.
        EXPECT_TRUE(progress.empty());
        EXPECT_EQ(scratchEntries(), scratchBefore);
    }
    // Checked once after the loop, as the server's record covers all three cases: none of them may
    // start an upload.
    EXPECT_TRUE(uploadInits().empty());
}

TEST_F(VideoProcessingTest, RefusedUploadThrowsItsErrorAfterTheExportShareAndRemovesTheExport) {
    // Replaces the chunk route that SetUp installed. The upload can still be opened, and the
    // refusal arrives with the chunk data.
    server.handle("media", "upload_chunk", [](const test::FakeRequest&) { return test::FakeReply::status(409); });
    const auto scratchBefore = scratchEntries();
    const ZunoError error = failureOf<ZunoError>(process(write({}, "clip.mp4")));
    ASSERT_TRUE(error.is<ZunoError::Server>()) << error.what();
    EXPECT_EQ(error.as<ZunoError::Server>()->code, 409);
    // The export's share was reported, but no part was accepted, so nothing follows it.
    EXPECT_EQ(progress, std::vector<double>{0.3});
    // The export had already been written when the upload failed, so the error path has to remove
    // it too.
    EXPECT_EQ(scratchEntries(), scratchBefore);
}

TEST_F(VideoProcessingTest, ClientGoneFailsBeforeAnyExport) {
    // A valid source is used so that the error can come only from the missing client, not from the
    // file.
    const fs::path source = write({}, "clip.mp4");
    const auto scratchBefore = scratchEntries();
    std::weak_ptr<ZunoClient> gone;
    {
        // The inner scope drops the last local reference, leaving only the weak pointer. The
        // fixture's own clients stay connected and play no part here.
        auto transient = connectClient(server, world.tokenFor(alice));
        gone = transient;
        closeClient(transient);
    }
    // Guards the premise: if something else still held the client, the call below would test an
    // ordinary upload.
    ASSERT_TRUE(gone.expired());
    MediaPipeline pipeline(gone, MediaPipeline::ChatSealing::unsealed);
    EXPECT_EQ(failureOf<ZunoError>(pipeline.processVideo(source, conv, [this](double f) { progress.push_back(f); })),
              ZunoError::network("client deallocated"));
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(scratchEntries(), scratchBefore);
}

TEST(VideoMeasuresTest, DurationIsTruncatedToMillisecondsAndNonsenseIsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions of a millisecond are dropped: 1.9996 s is 1999.6 ms and gives 1999. 2147483.647 s
    // is the largest length that fits in 32 bits, while 3e6 s would be 3,000,000,000 ms and gives
    // 0 instead of wrapping.
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 2500}, {0.0009, 0}, {1.9996, 1999}, {0, 0}, {nan, 0}, {inf, 0}, {-inf, 0}, {3e6, 0}, {2147483.647, 2147483647},
    };
    for (const auto& [seconds, ms] : cases) EXPECT_EQ(VideoMeasures::durationMs(seconds), ms) << seconds;
}

TEST(VideoMeasuresTest, DisplaySizeTurnsDropsTheSignAndTruncates) {
    using media::AffineTransform;
    using media::VideoSize;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        VideoSize natural;
        std::optional<AffineTransform> transform;
        std::pair<std::int32_t, std::int32_t> expected;
    };
    // In the first row the turn maps 1920x1080 to -1 * 1080 and 1 * 1920, and dropping the sign
    // leaves 1080x1920. The shift must stay out of it: adding 1080 to -1080 would give a width of
    // 0. Each side is judged separately, so a width that is not a number or is too large, such as
    // 640 * 1e9, becomes 0 while the height stays 480. No transform leaves the natural size.
    const Case cases[] = {
        {{1920, 1080}, AffineTransform{0, 1, -1, 0, 1080, 0}, {1080, 1920}},
        {{1920, 1080}, AffineTransform{-1, 0, 0, -1, 1920, 1080}, {1920, 1080}},
        {{1920, 1080}, std::nullopt, {1920, 1080}},
        {{640.9, 480.2}, AffineTransform{}, {640, 480}},
        {{nan, 480}, std::nullopt, {0, 480}},
        {{1e10, 480}, std::nullopt, {0, 480}},
        {{640, 480}, AffineTransform{1e9, 0, 0, 1, 0, 0}, {0, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoMeasures::displaySize(c.natural, c.transform), c.expected)
            << c.natural.width << "x" << c.natural.height;
}

} // namespace
} // namespace zuno
