/*
 * Draws each level as a capsule 3 wide, its height set by waveformBarHeight; active only changes
 * opacity, and no levels give an empty row.
 */
#include "app/Conversation/Composer/WaveformMiniBars.hpp"

#include "app/Conversation/Composer/WaveformLevels.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View WaveformMiniBars::body() const {
    Children bars;
    for (double level : levels)
        bars.push_back(Capsule().fill(ZunoTheme::primary().opacity(active ? 0.8 : 0.35)).frame(3, waveformBarHeight(level)));
    return HStack(StackOptions{.spacing = 3}, std::move(bars));
}

} // namespace zuno
