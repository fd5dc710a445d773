#pragma once
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/media/VideoAsset.hpp"

namespace zuno {

// The numbers a video message carries about its picture and length.
class VideoMeasures {
public:
    // The natural size turned by the transform (as stored without one); each side is its
    // absolute value truncated toward zero. A side that is not a finite number or does not fit
    // 32 bits counts as 0.
    static std::pair<std::int32_t, std::int32_t> displaySize(media::VideoSize naturalSize,
                                                             const std::optional<media::AffineTransform>& transform);
    // Milliseconds truncated toward zero; 0 for a length that is not a finite number or does
    // not fit 32 bits (an indefinite length is not a number of seconds).
    static std::int32_t durationMs(double seconds);
};

} // namespace zuno
