/*
 * Reduces a video's size and length to 32-bit numbers through one shared truncation helper.
 */
#include "core/Messaging/VideoMeasures.hpp"

#include <cmath>
#include <limits>

namespace zuno {

namespace {
// Truncation toward zero, range-checked first: converting a double outside the target's range
// is undefined behaviour.
std::int32_t truncatedOrZero(double v) {
    if (!std::isfinite(v)) return 0;
    const double t = std::trunc(v);
    // Comparing after truncation lets 2147483647.9 through as 2147483647.
    if (t < std::numeric_limits<std::int32_t>::min() || t > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(t);
}
} // namespace

std::pair<std::int32_t, std::int32_t> VideoMeasures::displaySize(media::VideoSize naturalSize,
                                                                 const std::optional<media::AffineTransform>& transform) {
    const media::VideoSize shown = transform ? media::applyTransform(naturalSize, *transform) : naturalSize;
    // A rotation can leave a side negative; -1080 by 1920 is reported as 1080 by 1920.
    return {truncatedOrZero(std::fabs(shown.width)), truncatedOrZero(std::fabs(shown.height))};
}

// 2.5 seconds gives 2500; beyond about 2147483 seconds the result is 0.
std::int32_t VideoMeasures::durationMs(double seconds) { return truncatedOrZero(seconds * 1000); }

} // namespace zuno
