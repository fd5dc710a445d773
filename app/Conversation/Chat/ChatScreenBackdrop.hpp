#pragma once
#include "platform/ui/Views.hpp"

namespace zuno {

// The conversation screens' backdrop: the theme's background with a soft primary glow towards
// the upper right. Static; callers extend it under the safe areas.
ui::View ZunoraFloatingBackground();

// Turns on vertical bouncing and the scroll indicator of the nearest scroll view around it;
// takes no space.
ui::View NativeVerticalBounceEnabler();

// Hides the keyboard wherever the focus is; nothing when no field has it.
void dismissChatKeyboard();

} // namespace zuno
