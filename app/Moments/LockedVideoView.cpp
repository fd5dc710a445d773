/*
 * Stacks a lock symbol over one line of text, both in the secondary text colour, with no input,
 * state or action.
 */
#include "app/Moments/LockedVideoView.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View LockedVideoView() {
    return VStack(StackOptions{.spacing = 8},
                  {SystemImage("lock.fill").foregroundColor(ZunoTheme::textSecondary()),
                   Text("您不可见此视频").foregroundColor(ZunoTheme::textSecondary())})
        .accessibilityIdentifier("LockedVideoState");
}

} // namespace zuno
