#pragma once
#include <functional>

#include "platform/ui/Component.hpp"

namespace zuno::ui {

// A part of a screen drawn by a function of its own. What the function reads counts as the
// region's reads, not the screen's: a value only the region reads redraws only the region, and
// a redraw of the screen around it leaves it as it was. The function is taken once, when the
// region first appears, so it must reach the screen's state through what stays (a weak
// pointer to the screen, shared stores), never through values copied at that render.
View Region(std::function<View()> draw);

} // namespace zuno::ui
