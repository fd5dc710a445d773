#pragma once
#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno::media {

// A decoded picture, upright (any orientation tag already applied), 8-bit RGBA, rows top to
// bottom, no padding. One pixel is one point (scale 1).
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes rgba;
    bool operator==(const Image&) const = default;
};

// Decodes a JPEG (applying its EXIF orientation) or a PNG; nothing for other or broken data, or
// a picture over `maxPixels` pixels.
std::optional<Image> decodeImage(ByteView data, std::uint64_t maxPixels = 100'000'000);

// Draws the whole image into a canvas of the given pixel size (both at least 1), stretching as
// needed, with area averaging. Nothing for an empty image or a size below 1.
std::optional<Image> renderImage(const Image& source, std::int32_t width, std::int32_t height);

// Baseline JPEG at `quality` in 0..1 (mapped to libjpeg's 1..100); transparent pixels come out
// as if drawn over black. Nothing for an empty image or a quality that is not a number.
std::optional<Bytes> encodeJpeg(const Image& image, double quality);

} // namespace zuno::media
