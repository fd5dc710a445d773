#include "app/Moments/MomentKeyboardDismissGesture.hpp"

#include "platform/ui/State.hpp"

namespace zuno {

using namespace ui;

void dismissMomentKeyboard() { resignAllFocus(); }

View MomentKeyboardDismissGesture(View form, std::function<void()> onTap) {
    // The innermost target takes a tap: a field or a control under it takes it first, and only
    // what none of them takes reaches the form.
    return form.onTapGesture([onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

} // namespace zuno
