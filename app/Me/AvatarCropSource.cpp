/*
 * Decodes a picked picture once and derives from it both the full image for the final crop and a
 * light JPEG for display. If decoding, scaling or encoding fails, there is no source at all.
 */
#include "app/Me/AvatarCropSource.hpp"

#include <algorithm>
#include <cmath>

#include "platform/crypto/SecureRandom.hpp"

namespace zuno {

namespace {
// The longer side of the copy shown in the sheet.
constexpr std::int32_t previewSide = 1024;
} // namespace

std::optional<AvatarCropSource> AvatarCropSource::make(ByteView pickedData, std::uint64_t pixelLimit) {
    auto image = media::decodeImage(pickedData, pixelLimit);
    if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
    // 4000 by 3000 shrinks by 0.256 to 1024 by 768; the cap of 1.0 keeps small photos from being
    // enlarged.
    const double shrink = std::min(1.0, static_cast<double>(previewSide) / std::max(image->width, image->height));
    // At least 1, because a very thin photo would round to zero: 5000 by 1 becomes 1024 by 1.
    const auto w = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image->width * shrink)));
    const auto h = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image->height * shrink)));
    auto small = shrink < 1 ? media::renderImage(*image, w, h) : std::optional<media::Image>(*image);
    auto preview = small ? media::encodeJpeg(*small, 0.9) : std::nullopt;
    if (!preview) return std::nullopt;
    return AvatarCropSource{toHex(crypto::randomBytes(16)), std::make_shared<const media::Image>(std::move(*image)),
                            std::make_shared<const Bytes>(std::move(*preview))};
}

} // namespace zuno
