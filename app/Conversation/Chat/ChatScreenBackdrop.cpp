#include "app/Conversation/Chat/ChatScreenBackdrop.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View ZunoraFloatingBackground() {
    return ZStack({ColorView(ZunoTheme::background()),
                   ColorView(ZunoTheme::primary().opacity(0.12)).blur(70).offset(150, -260)});
}

View NativeVerticalBounceEnabler() {
    // The marker asks the renderer for bouncing and the indicator on the enclosing scroll view.
    return Rectangle().mod(Mod("verticalBounceEnabled")).frame(0, 0).allowsHitTesting(false).accessibilityHidden();
}

void dismissChatKeyboard() { resignAllFocus(); }

} // namespace zuno
