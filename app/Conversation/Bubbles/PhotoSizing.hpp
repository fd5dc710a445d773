#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Messaging/PhotoSizeRef.hpp"

namespace zuno {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PointSize {
    double width = 0;
    double height = 0;
    bool operator==(const PointSize&) const = default;
};

// The size of the rendition a photo bubble prefers: the first rendition of the letters "x",
// "y", "w", "m", "s" (tried in that order) with both sides above 0, else the first rendition of
// any letter with both sides above 0.
std::optional<PixelSize> preferredRemotePhotoSize(const std::vector<PhotoSizeRef>& sizes);

// A photo bubble's size: the long side 240 points, the short side following the aspect ratio
// but never below 132; 180 x 180 when a side is 0 or less. Each missing pixel side comes from
// the preferred rendition, else is 240.
PointSize photoBubbleSize(std::optional<std::int64_t> pixelWidth, std::optional<std::int64_t> pixelHeight,
                          const std::vector<PhotoSizeRef>& sizes);

// A picture of `picture` proportions fitted whole into `frame`, keeping its aspect ratio.
PointSize aspectFitSize(PointSize picture, PointSize frame);

} // namespace zuno
