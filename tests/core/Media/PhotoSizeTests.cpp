/*
 * Checks photo tiers, stripped thumbnails and image decoding against one another. Pictures are
 * filled in memory or read from fixture files and handed to the builders, and the JPEG bytes that
 * come back are decoded again to compare real sizes and colours. The decoder is therefore both a
 * subject and a tool here, so a decoding fault can also fail the builder tests. The tests share no
 * changing state and need no particular order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Messaging/PhotoSizeBuilder.hpp"
#include "core/Messaging/StrippedThumb.hpp"
#include "platform/media/Image.hpp"
#include "tests/core/Media/MediaTestSupport.hpp"

namespace zuno {
namespace {

using media::Image;

const std::filesystem::path kFixtures = std::filesystem::path(ZUNO_SOURCE_DIR) / "tests/core/Media/fixtures";

// Gives an opaque picture of one colour, four bytes per pixel. The sides are widened to size_t
// before multiplying, so the byte count is not worked out in 32 bits.
Image solid(std::int32_t w, std::int32_t h) {
    Image img{w, h, Bytes(std::size_t(w) * std::size_t(h) * 4, 0)};
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = 90;
        img.rgba[i + 1] = 140;
        img.rgba[i + 2] = 200;
        img.rgba[i + 3] = 255;
    }
    return img;
}

// Rows are stored top to bottom without padding: pixel (2, 2) of a 17-wide picture starts at (2 *
// 17 + 2) * 4 = 144. Nothing checks the bounds, and the pointer is good only while img keeps its
// buffer.
const std::uint8_t* pixel(const Image& img, std::int32_t x, std::int32_t y) {
    return &img.rgba[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 4];
}

// JPEG coding shifts colours a little, so a channel may be off by up to 39. Alpha is not compared.
bool near(const std::uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
}

TEST(PhotoSizeBuilder, TierSizesShrinkOnlyAndTruncate) {
    struct Row {
        std::int32_t w, h;
        std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
    };
    // The longer side is capped at 160, 320, 640, 1280 and 2560, and the other side is cut to a
    // whole number: 2000 * 160 / 3000 = 106.67 gives 106. A cap above the longer side leaves the
    // size alone, so 1000x750 repeats in the last two tiers.
    const std::vector<Row> rows = {
        {3000, 2000, {{160, 106}, {320, 213}, {640, 426}, {1280, 853}, {2560, 1706}}},
        {3024, 4032, {{120, 160}, {240, 320}, {480, 640}, {960, 1280}, {1920, 2560}}},
        {1000, 750, {{160, 120}, {320, 240}, {640, 480}, {1000, 750}, {1000, 750}}},
        {100, 50, {{100, 50}, {100, 50}, {100, 50}, {100, 50}, {100, 50}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
        const auto tiers = PhotoSizeBuilder::build(solid(row.w, row.h));
        // Has to stop the test on a wrong count, since the loop indexes row.sizes and dimensions
        // by tier.
        ASSERT_EQ(tiers.size(), 5u);
        for (std::size_t i = 0; i < tiers.size(); ++i) {
            EXPECT_EQ(tiers[i].type, PhotoSizeBuilder::dimensions[i].type);
            EXPECT_EQ(std::make_pair(tiers[i].width, tiers[i].height), row.sizes[i]) << tiers[i].type;
            // Each tier is a real JPEG of its recorded size.
            const auto decoded = media::decodeImage(tiers[i].data);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(std::make_pair(decoded->width, decoded->height), row.sizes[i]);
        }
    }
}

TEST(PhotoSizeBuilder, SmallPhotoTiersDifferOnlyInQuality) {
    Image img = solid(100, 50);
    // Pixel n gets red n * 37 modulo 256 (0, 37, 74 and so on, with pixel 7 wrapping to 3), which
    // gives the encoder uneven detail instead of a flat area.
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i] = static_cast<std::uint8_t>(i * 37 / 4);
    const auto tiers = PhotoSizeBuilder::build(img);
    ASSERT_EQ(tiers.size(), 5u);
    for (std::size_t i = 1; i < tiers.size(); ++i) EXPECT_NE(tiers[i].data, tiers[i - 1].data) << i;
}

TEST(PhotoSizeBuilder, UnencodableImagesGiveNothingWithoutFailing) {
    EXPECT_TRUE(PhotoSizeBuilder::build(Image{}).empty());
    EXPECT_TRUE(StrippedThumb::build(Image{}).empty());
    // A 4x4 picture needs 64 bytes of pixels, and only 3 are supplied.
    EXPECT_TRUE(PhotoSizeBuilder::build(Image{4, 4, Bytes(3)}).empty()) << "pixel buffer of the wrong size";
    EXPECT_FALSE(PhotoSizeBuilder::jpegData(solid(2, 2), std::nan("")));
}

TEST(StrippedThumb, AlwaysSeventeenSquareAndStretched) {
    // Unlike the tiers, the thumbnail also enlarges: 5x9 and 1x1 both come out as 17x17, and
    // 4000x1000 loses its proportions.
    for (auto [w, h] : std::vector<std::pair<int, int>>{{4000, 1000}, {17, 17}, {5, 9}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const Bytes thumb = StrippedThumb::build(solid(w, h));
        const auto decoded = media::decodeImage(thumb);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 17);
        EXPECT_EQ(decoded->height, 17);
    }
    // A wide picture with a left red half and a right blue half stays split down the middle.
    const auto halves = media::decodeImage(test::readFile(kFixtures / "halves.jpg"));
    ASSERT_TRUE(halves);
    const auto thumb = media::decodeImage(StrippedThumb::build(*halves));
    ASSERT_TRUE(thumb);
    // Columns 2 and 14 lie well away from the colour edge near column 8.5, where scaling blends
    // red and blue.
    EXPECT_TRUE(near(pixel(*thumb, 2, 2), 230, 20, 20));
    EXPECT_TRUE(near(pixel(*thumb, 14, 14), 20, 20, 230));
}

TEST(ImageDecoding, FixturesDecodeUprightWithTheirColours) {
    const auto plain = media::decodeImage(test::readFile(kFixtures / "halves.jpg"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::make_pair(plain->width, plain->height), std::make_pair(40, 20));
    EXPECT_TRUE(near(pixel(*plain, 5, 10), 230, 20, 20));
    EXPECT_TRUE(near(pixel(*plain, 35, 10), 20, 20, 230));

    // Orientation 6: the stored picture is turned a quarter clockwise for display, so the red
    // left half becomes the top.
    const auto rotated = media::decodeImage(test::readFile(kFixtures / "halves-orientation6.jpg"));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(std::make_pair(rotated->width, rotated->height), std::make_pair(20, 40));
    EXPECT_TRUE(near(pixel(*rotated, 10, 5), 230, 20, 20));
    EXPECT_TRUE(near(pixel(*rotated, 10, 35), 20, 20, 230));
    // The tiers follow the upright size; with a longer side of 40, even the 160 cap changes
    // nothing.
    const auto tiers = PhotoSizeBuilder::build(*rotated);
    ASSERT_EQ(tiers.size(), 5u);
    EXPECT_EQ(std::make_pair(tiers[0].width, tiers[0].height), std::make_pair(20, 40));

    const auto png = media::decodeImage(test::readFile(kFixtures / "greentop.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(std::make_pair(png->width, png->height), std::make_pair(6, 4));
    EXPECT_TRUE(near(pixel(*png, 0, 0), 0, 200, 0));
    EXPECT_TRUE(near(pixel(*png, 2, 2), 255, 255, 255));
    // Alpha is read directly because near ignores it; this corner must stay fully transparent.
    EXPECT_EQ(pixel(*png, 5, 3)[3], 0);

    const Bytes pngBytes = test::readFile(kFixtures / "greentop.png");
    const Bytes jpegBytes = test::readFile(kFixtures / "halves.jpg");
    // Empty data, plain text, a bare JPEG start, and a PNG and a JPEG cut short. The fixtures must
    // stay longer than 40 and 300 bytes for the last two to be real cuts.
    const std::vector<Bytes> bad = {Bytes{}, bytesOf("not an image"), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00},
                                    Bytes(pngBytes.begin(), pngBytes.begin() + 40), Bytes(jpegBytes.begin(), jpegBytes.begin() + 300)};
    for (const Bytes& b : bad) EXPECT_FALSE(media::decodeImage(b)) << b.size();
    // The fixture has 40 * 20 = 800 pixels, one more than the limit passed here.
    EXPECT_FALSE(media::decodeImage(jpegBytes, 799)) << "over the pixel limit";
}

} // namespace
} // namespace zuno
