/*
 * Turns the translations of a drag into a limited sideways offset and a reply decision.
 */
#include "app/Conversation/Bubbles/SwipeReplyTracker.hpp"

#include <algorithm>
#include <cmath>

namespace zuno {

double SwipeReplyTracker::iconOpacity() const { return std::min(std::fabs(offset_) / iconFadeDistance, 1.0); }

bool SwipeReplyTracker::change(double w, double h, bool mine, bool canSwipe, bool yieldsToBackSwipe) {
    if (yieldsToBackSwipe) {
        offset_ = 0;
        triggered_ = false;
        return false;
    }
    // A drag of 60 across and 40 down passes, as 60 is above 54; with 50 down it is ignored and
    // the offset stays.
    if (!canSwipe || !(std::fabs(w) > horizontalDominance * std::fabs(h))) return false;
    double direction = mine ? -1 : 1;
    double pull = w * direction;
    if (pull <= 0) return false;
    // An own message dragged by -90 stops at -72.
    offset_ = direction * std::min(pull, maximumOffset);
    bool reached = std::fabs(offset_) >= replyThreshold;
    if (!reached) {
        triggered_ = false;
        return false;
    }
    // True comes once per crossing; falling back below the threshold arms it again.
    if (triggered_) return false;
    triggered_ = true;
    return true;
}

bool SwipeReplyTracker::end() {
    bool reply = triggered_ || std::fabs(offset_) >= replyThreshold;
    offset_ = 0;
    triggered_ = false;
    return reply;
}

} // namespace zuno
