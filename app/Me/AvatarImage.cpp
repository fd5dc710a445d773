/*
 * Makes an avatar without asking the user for a crop: decode, cut the centred square, scale,
 * encode. A failure at any step gives no result.
 */
#include "app/Me/AvatarImage.hpp"

#include <algorithm>

#include "platform/media/Image.hpp"

namespace zuno {

std::optional<Bytes> avatarJPEGData(ByteView imageData) {
    auto image = media::decodeImage(imageData);
    if (!image || image->width <= 0 || image->height <= 0) return std::nullopt;
    const std::int32_t side = std::min(image->width, image->height);
    // A 1000 by 600 picture has side 600, x0 200 and y0 0; an odd remainder leaves the extra pixel
    // on the right or bottom.
    const std::int32_t x0 = (image->width - side) / 2;
    const std::int32_t y0 = (image->height - side) / 2;
    media::Image square;
    square.width = square.height = side;
    square.rgba.resize(static_cast<std::size_t>(side) * side * 4);
    for (std::int32_t y = 0; y < side; ++y) {
        // Each row starts x0 pixels in, at 4 bytes a pixel.
        const auto* from = image->rgba.data() + (static_cast<std::size_t>(y0 + y) * image->width + x0) * 4;
        std::copy_n(from, static_cast<std::size_t>(side) * 4, square.rgba.data() + static_cast<std::size_t>(y) * side * 4);
    }
    auto drawn = media::renderImage(square, avatarSide, avatarSide);
    if (!drawn) return std::nullopt;
    return media::encodeJpeg(*drawn, avatarJPEGQuality);
}

} // namespace zuno
