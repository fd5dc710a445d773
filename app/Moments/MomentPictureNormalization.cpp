/*
 * Turns picked image bytes into a bounded, opaque JPEG: decode, shrink if needed, flatten, encode.
 * A failure at any step gives no value.
 */
#include "app/Moments/MomentPictureNormalization.hpp"

#include <algorithm>
#include <cmath>

#include "platform/media/Image.hpp"

namespace zuno::moments {

namespace {
void flattenOnWhite(media::Image& image) {
    // Blends straight alpha over white; the added 127 rounds the division. Black at alpha 128
    // becomes (0 + 255 * 127 + 127) / 255 = 127.
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const unsigned alpha = image.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            image.rgba[i + c] = static_cast<std::uint8_t>((image.rgba[i + c] * alpha + 255u * (255u - alpha) + 127u) / 255u);
        image.rgba[i + 3] = 255;
    }
}
} // namespace

std::optional<Bytes> normalizedMomentPicture(ByteView data, double quality, std::int32_t maxSide, std::uint64_t pixelLimit) {
    if (maxSide < 1) return std::nullopt;
    auto image = media::decodeImage(data, pixelLimit);
    if (!image || image->width < 1 || image->height < 1) return std::nullopt;
    const std::int32_t longer = std::max(image->width, image->height);
    if (longer > maxSide) {
        const double scale = static_cast<double>(maxSide) / longer;
        // Keeps a very thin picture from losing a side: 10000 x 2 at a limit of 2048 scales the
        // height to 0.41, which rounds to 0 and is raised to 1.
        const auto w = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image->width * scale)));
        const auto h = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image->height * scale)));
        auto scaled = media::renderImage(*image, w, h);
        if (!scaled) return std::nullopt;
        image = std::move(scaled);
    }
    flattenOnWhite(*image);
    return media::encodeJpeg(*image, quality);
}

} // namespace zuno::moments
