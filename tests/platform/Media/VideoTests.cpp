// The video layer against files written on the spot: export, first frame, tracks and duration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

#include "platform/foundation/Paths.hpp"
#include "platform/media/VideoAsset.hpp"
#include "platform/media/VideoExport.hpp"
#include "platform/media/VideoFrame.hpp"
#include "tests/support/GeneratedVideo.hpp"

namespace zuno::media {
namespace {

namespace fs = std::filesystem;
using test::GeneratedVideo;

using Rgb = std::array<int, 3>;

// Pixels lie row by row with four bytes each and no gap between rows: in a picture 64 wide, (3, 3)
// starts at byte (3 * 64 + 3) * 4 = 780. Alpha is dropped and the coordinates are not checked, so
// callers must stay inside the picture.
Rgb pixel(const Image& image, int x, int y) {
    const auto* p = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
    return {p[0], p[1], p[2]};
}

// Colours survive two lossy encodings only approximately.
void expectNear(const Rgb& actual, const std::array<std::uint8_t, 3>& expected, const char* where, int tolerance = 24) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << where << " channel " << i;
}

class VideoTest : public ::testing::Test {
protected:
    // Calls that leave out the name share one path, source.mp4, so a test that needs two sources
    // side by side has to name them.
    fs::path write(const GeneratedVideo& video, const std::string& name = "source.mp4") {
        fs::path file = dir / name;
        test::writeGeneratedVideo(file, video);
        return file;
    }
    fs::path dir = paths::makeTempDirectory();
};

TEST_F(VideoTest, ExportWritesAnMp4FittedToTheMediumSizeWithTrackTurnAndSound) {
    struct Case {
        GeneratedVideo source;
        int width, height;
        const char* audio;
    };
    GeneratedVideo small;
    GeneratedVideo wide;
    wide.width = 1280;
    wide.height = 720;
    wide.frames = 3;
    wide.quarterTurns = 1;
    wide.audio = true;
    // The wide source is scaled by 480 / 1280 = 0.375 to 480x270. Its quarter turn does not swap
    // the expected sides, because these are the stored dimensions and not the displayed ones.
    const Case cases[] = {{small, 64, 48, ""}, {wide, 480, 270, "aac"}};
    // Under the usual umask a plain create would give 0644; the export must still be 0600,
    // also when it replaces a file that was readable by others.
    const mode_t savedMask = ::umask(022);
    const fs::path out = dir / "exported.mp4";
    std::ofstream(out) << "older file";
    // The old file is made readable by group and others, so an export that merely truncated it and
    // kept its mode would fail the 0600 check. The second case then replaces the first case's
    // export at the same path.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source.width << "x" << c.source.height);
        VideoAsset asset(write(c.source));
        auto session = VideoExportSession::create(asset, VideoExportPreset::mediumQuality);
        ASSERT_TRUE(session);
        const VideoExportOutcome outcome = session->exportMP4(out);
        ASSERT_EQ(outcome.status, VideoExportStatus::completed) << outcome.error.value_or("");
        EXPECT_FALSE(outcome.error);
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const test::VideoFileFacts facts = test::inspectVideoFile(out);
        EXPECT_EQ(facts.brand, "isom");
        EXPECT_EQ(facts.videoCodec, "h264");
        EXPECT_EQ(facts.audioCodec, c.audio);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        // One packet per source frame shows that the export neither drops nor repeats pictures.
        EXPECT_EQ(facts.videoPackets, c.source.frames);
        // Every picture keeps its time, the last one included.
        const double length = std::max(c.source.frames / 24.0, c.source.audio ? 0.5 : 0.0);
        // The longer track sets the length: the wide source has 3 / 24 = 0.125 s of pictures but
        // 0.5 s of sound. The tolerance is below one frame, 1 / 24 or about 0.042 s, so a lost
        // last picture would show in the source without sound.
        EXPECT_NEAR(VideoAsset(out).loadDurationSeconds(), length, 0.03);

        // The turn travels with the track; the picture stays stored as it was.
        const auto tracks = VideoAsset(out).loadVideoTracks();
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].preferredTransform,
                  c.source.quarterTurns == 1 ? (AffineTransform{0, 1, -1, 0, 0, 0}) : AffineTransform{});
        // The bottom right corner of the stored picture lies away from the marker in its top left,
        // so it must show the body colour. Passing false leaves the turn out, which keeps this
        // corner the same for both sources.
        expectNear(pixel(copyFirstVideoFrame(VideoAsset(out), false), c.width - 1, c.height - 1), c.source.colour,
                   "exported body", 32);
        // One export per session.
        EXPECT_EQ(session->exportMP4(dir / "again.mp4").status, VideoExportStatus::failed);
    }
    ::umask(savedMask);
}

TEST_F(VideoTest, MediumSizeOnlyShrinksKeepsTheShapeAndEvenSides) {
    struct Case {
        int w, h;
        VideoSize expected;
    };
    // Landscape pictures are fitted into 480x360 and portrait ones into 360x480, never enlarged:
    // 4000x1000 is scaled by 0.12 to 480x120, and 720x1280 by 0.375 to 270x480. Odd sides go down
    // to an even number, 33x17 to 32x16, but not below 2, since H.264 with halved colour planes
    // needs even sides.
    const Case cases[] = {
        {64, 48, {64, 48}},     {1280, 720, {480, 270}},  {720, 1280, {270, 480}}, {1920, 1440, {480, 360}},
        {4000, 1000, {480, 120}}, {480, 360, {480, 360}}, {33, 17, {32, 16}},      {1, 1, {2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoExportSession::targetSize(VideoExportPreset::mediumQuality, c.w, c.h), c.expected)
            << c.w << "x" << c.h;
}

TEST_F(VideoTest, FirstFrameIsTurnedUprightByTheDisplayMatrix) {
    // Where the stored top-left marker shows after the turn, as (x, y) fractions of the picture.
    struct Case {
        int turns;
        int width, height;
        int markerX, markerY; // 0 = left/top, 1 = right/bottom
    };
    // Each quarter turn is clockwise and moves the marker from the top left to the top right, the
    // bottom right and then the bottom left. Odd turns also swap width and height.
    const Case cases[] = {{0, 64, 48, 0, 0}, {1, 48, 64, 1, 0}, {2, 64, 48, 1, 1}, {3, 48, 64, 0, 1}};
    GeneratedVideo video;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.turns << " quarter turns");
        video.quarterTurns = c.turns;
        VideoAsset asset(write(video, "turn" + std::to_string(c.turns) + ".mp4"));
        const Image upright = copyFirstVideoFrame(asset, true);
        EXPECT_EQ(upright.width, c.width);
        EXPECT_EQ(upright.height, c.height);
        // Samples are taken three pixels in from the edges, because compression blurs the border.
        // After one turn the picture is 48x64, so the marker is read at (44, 3) and the opposite
        // corner at (3, 60).
        const int mx = c.markerX ? upright.width - 4 : 3, my = c.markerY ? upright.height - 4 : 3;
        const int ox = c.markerX ? 3 : upright.width - 4, oy = c.markerY ? 3 : upright.height - 4;
        expectNear(pixel(upright, mx, my), video.marker, "marker corner");
        // The opposite corner must show the body colour; otherwise a picture filled with the
        // marker colour would pass for every turn.
        expectNear(pixel(upright, ox, oy), video.colour, "opposite corner");

        const Image stored = copyFirstVideoFrame(asset, false);
        EXPECT_EQ(stored.width, 64);
        EXPECT_EQ(stored.height, 48);
        expectNear(pixel(stored, 3, 3), video.marker, "stored marker");
    }
}

TEST_F(VideoTest, ImageTransformMirrorsAndIgnoresWhatIsNoQuarterTurn) {
    Image image{2, 1, {1, 1, 1, 255, 2, 2, 2, 255}};
    // The offsets of 7 have no effect: only the four matrix values choose the mirroring, and the
    // result keeps the size of its input.
    const Image mirrored = transformImage(image, {-1, 0, 0, 1, 7, 7});
    EXPECT_EQ(mirrored, (Image{2, 1, {2, 2, 2, 255, 1, 1, 1, 255}}));
    // This matrix sends (x, y) to (-y, x), a clockwise turn with y pointing down, so the left
    // pixel ends on top and 2x1 becomes 1x2.
    const Image turned = transformImage(image, {0, 1, -1, 0, 0, 0});
    EXPECT_EQ(turned, (Image{1, 2, {1, 1, 1, 255, 2, 2, 2, 255}}));
    // A scaling, a 45 degree rotation and a shear cannot be done by moving whole pixels, so the
    // image comes back unchanged rather than raising an error.
    EXPECT_EQ(transformImage(image, {2, 0, 0, 2, 0, 0}), image);
    EXPECT_EQ(transformImage(image, {0.7071, 0.7071, -0.7071, 0.7071, 0, 0}), image);
    EXPECT_EQ(transformImage(image, {1, 1, 0, 1, 0, 0}), image);
}

TEST_F(VideoTest, TracksSizeTurnAndDuration) {
    GeneratedVideo turned;
    turned.quarterTurns = 3;
    VideoAsset asset(write(turned));
    const auto tracks = asset.loadVideoTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].naturalSize, (VideoSize{64, 48}));
    EXPECT_EQ(tracks[0].preferredTransform, (AffineTransform{0, -1, 1, 0, 0, 0}));
    // The transformed size keeps its sign: 64x48 under (0, -1, 1, 0) gives 48 and -64. Code that
    // needs the displayed size has to take absolute values.
    EXPECT_EQ(applyTransform(tracks[0].naturalSize, tracks[0].preferredTransform), (VideoSize{48, -64}));
    EXPECT_NEAR(asset.loadDurationSeconds(), 0.5, 0.02);

    GeneratedVideo sound;
    // With no frames and only sound the file still opens. The track list is then empty and the
    // duration comes from the audio, while asking for a first frame throws.
    sound.frames = 0;
    sound.audio = true;
    VideoAsset silentPicture(write(sound, "sound.mp4"));
    EXPECT_TRUE(silentPicture.loadVideoTracks().empty());
    EXPECT_NEAR(silentPicture.loadDurationSeconds(), 0.5, 0.05);
    EXPECT_THROW(copyFirstVideoFrame(silentPicture, true), VideoError);
}

TEST_F(VideoTest, UnreadableFilesGiveNoExporterAndLoadsFail) {
    const fs::path garbage = dir / "garbage.mp4";
    std::ofstream(garbage) << "this is no video at all";
    for (const fs::path& file : {garbage, dir / "missing.mp4"}) {
        SCOPED_TRACE(file.filename().string());
        // Constructing the asset does not throw even for a missing file. The failure shows later,
        // as an empty result from create and as a VideoError from each load.
        VideoAsset asset(file);
        EXPECT_FALSE(VideoExportSession::create(asset, VideoExportPreset::mediumQuality));
        EXPECT_THROW(asset.loadVideoTracks(), VideoError);
        EXPECT_THROW(asset.loadDurationSeconds(), VideoError);
        EXPECT_THROW(copyFirstVideoFrame(asset, true), VideoError);
    }
}

TEST_F(VideoTest, ExportFailsWithAReasonWhenNothingDecodesOrTheOutputCannotBeWritten) {
    const fs::path damaged = write({}, "damaged.mp4");
    test::zeroMediaData(damaged);
    // The temporary VideoAsset is gone at the end of this statement, while the export runs later,
    // so the session has to hold whatever it needs from it.
    auto session = VideoExportSession::create(VideoAsset(damaged), VideoExportPreset::mediumQuality);
    ASSERT_TRUE(session) << "the container still opens";
    VideoExportOutcome outcome = session->exportMP4(dir / "out.mp4");
    EXPECT_EQ(outcome.status, VideoExportStatus::failed);
    EXPECT_EQ(outcome.error, "the video track has no decodable picture");
    EXPECT_THROW(copyFirstVideoFrame(VideoAsset(damaged), true), VideoError);

    session = VideoExportSession::create(VideoAsset(write({})), VideoExportPreset::mediumQuality);
    ASSERT_TRUE(session);
    // The exporter does not create missing parent folders; it returns a failed outcome with a
    // reason instead of throwing.
    outcome = session->exportMP4(dir / "no-such-folder" / "out.mp4");
    EXPECT_EQ(outcome.status, VideoExportStatus::failed);
    ASSERT_TRUE(outcome.error);
    // Only a part of the message is compared, which leaves room for further detail around it.
    EXPECT_NE(outcome.error->find("cannot write the MP4"), std::string::npos) << *outcome.error;
}

} // namespace
} // namespace zuno::media
