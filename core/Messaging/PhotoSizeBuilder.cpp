/*
 * Renders a picture once for each size tier and encodes each rendering as JPEG. Every tier starts
 * from the full image, not from the tier before it, so one that fails does not affect the next.
 */
#include "core/Messaging/PhotoSizeBuilder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zuno {

namespace {

// Truncates a finite, non-negative size to a 32-bit pixel count; anything else gives nothing.
std::optional<std::int32_t> truncatedSize(double v) {
    // INT32_MAX itself is refused along with everything above it.
    if (!std::isfinite(v) || v < 0 || v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

} // namespace

std::optional<media::Image> PhotoSizeBuilder::resize(const media::Image& image, double maxEdge) {
    const double width = image.width, height = image.height;
    const double longest = std::max(width, height);
    const double ratio = longest > 0 ? maxEdge / longest : std::numeric_limits<double>::quiet_NaN();
    // The cap at 1 stops enlargement: 2560x1920 with limit 1280 scales by 0.5 to 1280x960, while
    // 100x50 keeps its size.
    const double scale = longest > 0 && !std::isnan(ratio) ? std::min(1.0, ratio) : 1.0;
    const auto w = truncatedSize(width * scale), h = truncatedSize(height * scale);
    if (!w || !h) return std::nullopt;
    // A 5000x1 strip at limit 160 gets height 0.032, truncated to 0, so it is raised to 1.
    return media::renderImage(image, std::max<std::int32_t>(1, *w), std::max<std::int32_t>(1, *h));
}

std::optional<Bytes> PhotoSizeBuilder::jpegData(const media::Image& image, double quality) {
    return media::encodeJpeg(image, quality);
}

std::vector<PhotoSizeOutput> PhotoSizeBuilder::build(const media::Image& image) {
    std::vector<PhotoSizeOutput> out;
    for (const Dimension& d : dimensions) {
        std::optional<media::Image> rendered = resize(image, d.maxEdge);
        if (!rendered) continue;
        std::optional<Bytes> jpeg = jpegData(*rendered, d.quality);
        if (!jpeg) continue;
        out.push_back(PhotoSizeOutput{std::string(d.type), std::move(*jpeg), rendered->width, rendered->height});
    }
    return out;
}

} // namespace zuno
