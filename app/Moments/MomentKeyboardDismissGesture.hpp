#pragma once
#include <functional>

#include "platform/ui/Views.hpp"

namespace zuno {

// Ends text editing anywhere on screen.
void dismissMomentKeyboard();

// The form with a tap anywhere on it that no text field or control takes running `onTap`: its
// empty space, a label or a picture. Fields, buttons, switches, pickers and links keep their own
// taps, so typing and operating controls never fire it.
ui::View MomentKeyboardDismissGesture(ui::View form, std::function<void()> onTap);

} // namespace zuno
