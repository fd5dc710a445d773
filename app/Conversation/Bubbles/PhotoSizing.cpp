/*
 * Works out, from plain numbers and without any state, how large a photo bubble is and how a
 * picture fits into it.
 */
#include "app/Conversation/Bubbles/PhotoSizing.hpp"

#include <algorithm>
#include <string_view>

namespace zuno {

std::optional<PixelSize> preferredRemotePhotoSize(const std::vector<PhotoSizeRef>& sizes) {
    // With only "m" and "y" present, "y" wins because it is tried earlier. A letter whose first
    // match has a side of 0 is passed over.
    for (std::string_view letter : {"x", "y", "w", "m", "s"}) {
        auto it = std::find_if(sizes.begin(), sizes.end(), [&](const PhotoSizeRef& s) { return s.type == letter; });
        if (it != sizes.end() && it->width > 0 && it->height > 0) return PixelSize{it->width, it->height};
    }
    for (const auto& s : sizes)
        if (s.width > 0 && s.height > 0) return PixelSize{s.width, s.height};
    return std::nullopt;
}

PointSize photoBubbleSize(std::optional<std::int64_t> pixelWidth, std::optional<std::int64_t> pixelHeight,
                          const std::vector<PhotoSizeRef>& sizes) {
    auto preferred = preferredRemotePhotoSize(sizes);
    double w = static_cast<double>(pixelWidth.value_or(preferred ? preferred->width : 240));
    double h = static_cast<double>(pixelHeight.value_or(preferred ? preferred->height : 240));
    // Must come before the division, which needs a height above 0.
    if (w <= 0 || h <= 0) return {180, 180};
    double ratio = w / h;
    // 4000 x 3000 gives 240 x 180. 1000 x 200 would give a height of 48, which is raised to 132.
    if (ratio >= 1) return {240, std::min(std::max(240 / ratio, 132.0), 240.0)};
    return {std::min(std::max(240 * ratio, 132.0), 240.0), 240};
}

PointSize aspectFitSize(PointSize picture, PointSize frame) {
    // Avoids dividing by 0 below.
    if (picture.width <= 0 || picture.height <= 0) return {0, 0};
    double scale = std::min(frame.width / picture.width, frame.height / picture.height);
    return {picture.width * scale, picture.height * scale};
}

} // namespace zuno
