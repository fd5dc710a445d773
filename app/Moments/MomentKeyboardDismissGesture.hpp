#pragma once
#include <functional>

#include "platform/ui/Views.hpp"

namespace zuno {

// Ends text editing anywhere on screen.
void dismissMomentKeyboard();

// Lies behind a form: a tap on the form's empty space, a label or a picture runs `onTap`;
// text fields and controls above it take their own taps, so typing never fires it.
ui::View MomentKeyboardDismissGesture(std::function<void()> onTap);

} // namespace zuno
