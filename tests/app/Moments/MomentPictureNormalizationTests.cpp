/*
 * Encodes small flat-coloured images, runs them through normalizedMomentPicture and decodes the
 * output to check its size, format and background. The first test covers pictures that are
 * accepted, the second covers input and limits that must give nullopt. Both build their images
 * with filled, so a wrong pixel can only come from encoding or normalization.
 */
#include <gtest/gtest.h>

#include "app/Moments/MomentPictureNormalization.hpp"
#include "platform/media/Image.hpp"
#include "platform/media/PngEncoder.hpp"
#include "tests/support/ExifOrientation.hpp"

namespace zuno::moments {
namespace {

media::Image filled(std::int32_t w, std::int32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    media::Image image{w, h, {}};
    for (std::int32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
    return image;
}

TEST(MomentPictureNormalization, BoundsOrientsAndFlattensOnWhite) {
    struct Case {
        const char* name;
        Bytes input;
        std::int32_t width, height;
    };
    const Bytes wide = *media::encodeJpeg(filled(3000, 30, 10, 200, 10, 255), 0.9);
    const Bytes tall = *media::encodeJpeg(filled(40, 20, 10, 200, 10, 255), 0.9);
    // The 3000x30 image shrinks by 2048/3000, which turns a height of 30 into 20.48 and so 20.
    // Orientation 6 is a quarter turn, hence 40x20 becomes 20x40.
    const Case cases[] = {
        {"longer side bounded", wide, 2048, 20},
        {"small stays", tall, 40, 20},
        {"orientation applied", test::withExifOrientation(tall, 6), 20, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = normalizedMomentPicture(c.input, momentPictureQuality);
        ASSERT_TRUE(out);
        const auto decoded = media::decodeImage(*out);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // FF D8 is the marker that starts a JPEG stream.
        EXPECT_EQ((*out)[0], 0xFF);
        EXPECT_EQ((*out)[1], 0xD8);
    }

    // A transparent PNG comes out white, not black.
    const auto clear = normalizedMomentPicture(*media::encodePng(filled(8, 8, 0, 0, 0, 0)), momentCoverQuality);
    ASSERT_TRUE(clear);
    const auto pixels = media::decodeImage(*clear);
    ASSERT_TRUE(pixels);
    // JPEG is lossy, so a value near 255 is accepted instead of exactly 255.
    EXPECT_GT(pixels->rgba[0], 240);
    EXPECT_GT(pixels->rgba[1], 240);
}

TEST(MomentPictureNormalization, RefusesWhatIsNoPicture) {
    const Bytes cases[] = {{}, {0xFF, 0xD8, 0xFF}, {'G', 'I', 'F', '8', '9', 'a'}, Bytes(100, 0x42)};
    for (const auto& input : cases) EXPECT_EQ(normalizedMomentPicture(input, 0.86), std::nullopt) << input.size();
    EXPECT_EQ(normalizedMomentPicture(*media::encodePng(filled(2, 2, 1, 1, 1, 255)), 0.86, 0), std::nullopt);
    // Over the pixel bound: refused before it is decoded, not scaled.
    const Bytes picture = *media::encodePng(filled(40, 30, 1, 1, 1, 255));
    // The picture has 1200 pixels: a bound of 1199 refuses it and 1200 accepts it, so the bound is
    // inclusive.
    EXPECT_EQ(normalizedMomentPicture(picture, 0.86, 64, 40 * 30 - 1), std::nullopt);
    EXPECT_TRUE(normalizedMomentPicture(picture, 0.86, 64, 40 * 30));
}

} // namespace
} // namespace zuno::moments
