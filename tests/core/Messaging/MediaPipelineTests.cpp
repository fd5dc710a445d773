// Photo processing: tiers, thumbnail and uploads under one key, against scripted media routes.
#include <gtest/gtest.h>

#include "core/Crypto/ChaChaBlobCrypto.hpp"
#include "core/Messaging/MediaPipeline.hpp"
#include "core/Messaging/StrippedThumb.hpp"
#include "tests/core/Messaging/ScriptedMediaTest.hpp"

namespace zuno {
namespace {

using apitest::failureOf;

using MediaPipelineTest = mediatest::ScriptedMediaTest;

// Runs the same photo twice on one server, once per chat kind, and matches each returned tier with
// the upload recorded at the same position.
TEST_F(MediaPipelineTest, PhotoTiersAreUploadedInOrderUnderOneKey) {
    const Bytes photo = mediatest::rampJpeg(800, 600);
    using Sealing = MediaPipeline::ChatSealing;
    struct Case {
        const char* name;
        std::optional<Bytes> key;
        Sealing sealing;
    };
    const Bytes given = ChaChaBlobCrypto::generateContentKey();
    // A sealed chat's finalize calls carry no thumbnail; the result keeps it for the message.
    const std::vector<Case> cases{{"given key, unsealed chat", given, Sealing::unsealed},
                                  {"new key, sealed chat", std::nullopt, Sealing::sealed}};
    // The server's record grows across the cases, so the second case finds its five uploads from
    // index 5 on.
    std::size_t firstUpload = 0;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<double> progress;
        MediaProgress report = [&progress](double f) { progress.push_back(f); };
        MediaPipeline pipeline(client, tc.sealing);
        const MediaPipelineResult result = test::runTask(pipeline.processPhoto(photo, 77, tc.key, report));

        ASSERT_EQ(result.pairedSizes.size(), 5u);
        // The height follows the photo's 4:3 shape, as in 160 * 600 / 800 = 120. The last two
        // tiers both come out at the photo's own 800 x 600.
        const std::vector<std::tuple<std::string, std::int32_t, std::int32_t>> tiers{
            {"s", 160, 120}, {"m", 320, 240}, {"x", 640, 480}, {"y", 800, 600}, {"w", 800, 600}};
        // Without a given key there is nothing to compare with; the length check and the
        // decryption of each tier cover the new key.
        if (tc.key) {
            EXPECT_EQ(result.contentKey, *tc.key);
        }
        ASSERT_EQ(result.contentKey.size(), 32u);
        EXPECT_FALSE(result.strippedThumb.empty());
        // Width and height in the result are those of the smallest tier, while the byte size is
        // that of the photo as it was passed in.
        EXPECT_EQ(result.width, 160);
        EXPECT_EQ(result.height, 120);
        EXPECT_EQ(result.byteSize, static_cast<std::int64_t>(photo.size()));
        EXPECT_EQ(result.durationMs, 0);

        const auto uploads = media.uploads();
        ASSERT_EQ(uploads.size(), firstUpload + 5);
        for (std::size_t i = 0; i < 5; ++i) {
            const auto& [tier, uploaded] = result.pairedSizes[i];
            const auto& u = uploads[firstUpload + i];
            EXPECT_EQ(tier.type, std::get<0>(tiers[i]));
            EXPECT_EQ(tier.width, std::get<1>(tiers[i]));
            EXPECT_EQ(tier.height, std::get<2>(tiers[i]));
            EXPECT_EQ(u.conversationID, 77);
            EXPECT_EQ(u.kind, 2);
            EXPECT_EQ(u.mimeHint, "image/jpeg");
            // In a sealed chat both the finalize call and each tier's own upload result hold empty
            // bytes, while the pipeline's result was checked above to have a thumbnail.
            const Bytes onServer = tc.sealing == Sealing::sealed ? Bytes{} : result.strippedThumb;
            EXPECT_EQ(u.finalizedThumb, onServer);
            EXPECT_EQ(uploaded, (ChunkedUploadResult{"obj-" + std::to_string(u.uploadID),
                                                     "ckh-" + std::to_string(u.uploadID), onServer}));
            // Each tier is its own JPEG, sealed under the one key.
            EXPECT_EQ(ChaChaBlobCrypto::decrypt(u.received, result.contentKey), tier.data);
            EXPECT_TRUE(media::decodeImage(tier.data));
        }
        // Every tier goes in one part here: an equal share each, ending at exactly 1.
        ASSERT_EQ(progress.size(), 5u);
        // Each tier fits in one part of the default size, so there is one report per tier: 0.2,
        // 0.4 and so on. The steps are compared with a tolerance for rounding, the last value
        // exactly.
        for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(progress[i], static_cast<double>(i + 1) / 5.0);
        EXPECT_EQ(progress.back(), 1.0);
        firstUpload += 5;
    }
}

// A photo smaller than the tiers is not enlarged: all five come out at 100 x 50, and so does the
// size in the result.
TEST_F(MediaPipelineTest, SmallPhotoKeepsItsSizeInEveryTierAndProgressRisesWithParts) {
    const Bytes photo = mediatest::rampJpeg(100, 50);
    media.partSize = 512; // several parts per tier
    std::vector<double> progress;
    MediaProgress report = [&progress](double f) { progress.push_back(f); };
    MediaPipeline pipeline(client, MediaPipeline::ChatSealing::unsealed);
    const auto result = test::runTask(pipeline.processPhoto(photo, 1, std::nullopt, report));
    ASSERT_EQ(result.pairedSizes.size(), 5u);
    for (const auto& [tier, uploaded] : result.pairedSizes) {
        EXPECT_EQ(tier.width, 100);
        EXPECT_EQ(tier.height, 50);
    }
    EXPECT_EQ(result.width, 100);
    EXPECT_EQ(result.height, 50);
    // More reports than tiers shows that progress also moves within a tier, with each accepted
    // part.
    ASSERT_GT(progress.size(), 5u);
    // is_sorted accepts equal neighbours, so this demands that progress does not fall, not that
    // each report is higher than the one before.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
}

// One pipeline serves the first two failures, so the second also shows that it still works after a
// failed photo.
TEST_F(MediaPipelineTest, FailuresEndTheProcessing) {
    std::vector<double> progress;
    MediaProgress report = [&progress](double f) { progress.push_back(f); };
    MediaPipeline pipeline(client, MediaPipeline::ChatSealing::unsealed);

    // Not an image: nothing is uploaded and nothing reported.
    EXPECT_EQ(failureOf<ZunoError>(pipeline.processPhoto(bytesOf("not an image"), 1, std::nullopt, report)),
              ZunoError::payload("MediaPipeline: cannot decode image data"));
    EXPECT_EQ(mediaRequests(), 0u);
    EXPECT_TRUE(progress.empty());

    // The third tier's part is refused: its error, after two finished tiers.
    media.refuseUpload = 2;
    media.refusePart = 0;
    EXPECT_EQ(failureOf<ZunoError>(pipeline.processPhoto(mediatest::rampJpeg(64, 64), 1, std::nullopt, report)),
              ZunoError::server(409, "media.chunkRejected"));
    const auto uploads = media.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    // These test that a thumbnail was recorded at all, which means the finalize call went through;
    // the third tier stopped before its own.
    EXPECT_TRUE(uploads[0].finalizedThumb && uploads[1].finalizedThumb);
    EXPECT_FALSE(uploads[2].finalizedThumb);
    // Two finished tiers out of five give 0.2 and 0.4; the refused part adds no report.
    EXPECT_EQ(progress, (std::vector<double>{0.2, 0.4}));
    EXPECT_EQ(media.cancels(), 0);

    // A released client fails at once.
    auto gone = apitest::connectClient(server, "token-b");
    // The pipeline is built while its client is alive and must not keep it alive. The 8 x 8 photo
    // is a valid image, so the error cannot come from decoding.
    MediaPipeline orphan(gone, MediaPipeline::ChatSealing::unsealed);
    apitest::closeClient(gone);
    gone.reset();
    const std::size_t before = mediaRequests();
    EXPECT_EQ(failureOf<ZunoError>(orphan.processPhoto(mediatest::rampJpeg(8, 8), 1)),
              ZunoError::network("client deallocated"));
    EXPECT_EQ(mediaRequests(), before);
}

} // namespace
} // namespace zuno
