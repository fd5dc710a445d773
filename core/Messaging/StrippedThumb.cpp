/*
 * Draws the picture at the fixed square size and encodes that rendering; a failure in either step
 * ends as empty bytes, so callers test for emptiness, not an error.
 */
#include "core/Messaging/StrippedThumb.hpp"

namespace zuno {

std::optional<media::Image> StrippedThumb::resize17x17(const media::Image& image) {
    return media::renderImage(image, side, side);
}

std::optional<Bytes> StrippedThumb::jpegData(const media::Image& image, double q) { return media::encodeJpeg(image, q); }

Bytes StrippedThumb::build(const media::Image& image) {
    const std::optional<media::Image> rendered = resize17x17(image);
    if (!rendered) return {};
    std::optional<Bytes> jpeg = jpegData(*rendered, quality);
    return jpeg ? std::move(*jpeg) : Bytes{};
}

} // namespace zuno
