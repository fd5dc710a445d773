#include "app/Conversation/Chat/ChatBackSwipePolicy.hpp"

#include <cmath>

namespace zuno {

bool ChatBackSwipePolicy::shouldBubbleReplyYieldToBackSwipe(double startX, double width, double) {
    // Comparisons with NaN are false, so a start or width that is not a number yields nothing.
    return startX <= edgeActivationWidth && width > 0;
}

bool ChatBackSwipePolicy::shouldTrackBackSwipe(double startX, double width, double height) {
    return shouldBubbleReplyYieldToBackSwipe(startX, width, height) && std::abs(height) * horizontalDominance < std::abs(width);
}

bool ChatBackSwipePolicy::shouldCommitBackSwipe(double startX, double width, double height) {
    return shouldTrackBackSwipe(startX, width, height) && width >= commitDistance;
}

} // namespace zuno
