/*
 * Draws a relative time that can refresh itself without its parent being drawn again.
 */
#include "app/Me/RelativeTimeLabel.hpp"

#include "app/Me/RelativeTime.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View RelativeTimeLabel::make(Input input) {
    // Both closures share one input: the first creates the label, the second gives a label that
    // already exists the new values.
    auto shared = std::make_shared<const Input>(std::move(input));
    return child<RelativeTimeLabel>([shared] { return std::make_shared<RelativeTimeLabel>(*shared); },
                                    [shared](RelativeTimeLabel& v) { v.configure(*shared); });
}

View RelativeTimeLabel::body() {
    if (in_.ticks) (void)in_.ticks->get();  // read, so that each tick draws the label again
    // Without a clock of its own in the input, the label uses the system's.
    return Text(relativeTimeText(in_.time, in_.now ? in_.now() : Date::now()))
        .font(Font::caption2())
        .foregroundColor(ZunoTheme::textSecondary())
        .accessibilityIdentifier(in_.accessibilityID);
}

} // namespace zuno
