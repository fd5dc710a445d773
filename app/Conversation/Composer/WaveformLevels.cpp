#include "app/Conversation/Composer/WaveformLevels.hpp"

#include <algorithm>

namespace zuno {

void WaveformLevels::push(double level) {
    // In this order a NaN sample lands on the minimum.
    double v = std::min(1.0, std::max(minimumLevel, level));
    levels_.erase(levels_.begin());
    levels_.push_back(v);
}

double waveformBarHeight(double level) { return std::max(6.0, 22.0 * level); }

} // namespace zuno
