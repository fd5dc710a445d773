/*
 * Builds the caption from the clock at draw time; reading the tick count in body() ties each
 * redraw to the timer.
 */
#include "app/Components/TickingTimeLabel.hpp"

namespace zuno {

using namespace ui;

View TickingTimeLabel::make(Input input) {
    auto shared = std::make_shared<const Input>(std::move(input));
    // Both closures share one immutable input: the first builds the component, the second updates
    // an existing one.
    return child<TickingTimeLabel>([shared] { return std::make_shared<TickingTimeLabel>(*shared); },
                                   [shared](TickingTimeLabel& v) { v.configure(*shared); });
}

View TickingTimeLabel::body() {
    if (in_.ticks) (void)in_.ticks->get();  // read, so that each tick draws the label again
    View label = Text(in_.text(in_.time, in_.now ? in_.now() : Date::now())).font(in_.font).foregroundColor(in_.color);
    return in_.accessibilityID.empty() ? label : label.accessibilityIdentifier(in_.accessibilityID);
}

} // namespace zuno
