#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Network/Api/MediaPipelineRecords.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

// The JPEG size tiers of a chat photo: each tier fits the longest edge into its limit, only ever
// shrinking and keeping the aspect ratio; sizes are truncated toward zero. A canvas pixel is one
// point here, so a rendering's pixel size is its recorded width and height (at least 1).
class PhotoSizeBuilder {
public:
    struct Dimension {
        std::string_view type;
        double maxEdge;
        double quality;
    };
    static constexpr std::array<Dimension, 5> dimensions{{
        {"s", 160, 0.6},
        {"m", 320, 0.7},
        {"x", 640, 0.8},
        {"y", 1280, 0.85},
        {"w", 2560, 0.9},
    }};

    // Tiers in table order; a tier whose rendering or encoding gives nothing is left out.
    static std::vector<PhotoSizeOutput> build(const media::Image& image);
    static std::optional<media::Image> resize(const media::Image& image, double maxEdge);
    static std::optional<Bytes> jpegData(const media::Image& image, double quality);
};

} // namespace zuno
