#include "app/Moments/MomentKeyboardDismissGesture.hpp"

#include "platform/ui/State.hpp"

namespace zuno {

using namespace ui;

void dismissMomentKeyboard() { resignAllFocus(); }

View MomentKeyboardDismissGesture(std::function<void()> onTap) {
    return Rectangle()
        .fill(Color::clear())
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .contentShape(ShapeSpec::rectangle())
        .onTapGesture([onTap = std::move(onTap)] {
            if (onTap) onTap();
        })
        .accessibilityIdentifier("MomentKeyboardDismissGesture");
}

} // namespace zuno
