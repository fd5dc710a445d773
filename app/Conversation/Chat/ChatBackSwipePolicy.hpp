#pragma once

namespace zuno {

// The geometry that tells a back swipe from the leading edge apart from other horizontal drags.
// Start positions are in the gesture's own coordinates; widths are positive to the right.
struct ChatBackSwipePolicy {
    static constexpr double edgeActivationWidth = 36.0;
    static constexpr double commitDistance = 72.0;
    static constexpr double horizontalDominance = 1.2;

    // From the edge zone, rightwards, and clearly more horizontal than vertical.
    static bool shouldTrackBackSwipe(double startX, double width, double height);
    // Tracked, and at least the commit distance across.
    static bool shouldCommitBackSwipe(double startX, double width, double height);
    // From the edge zone and rightwards, however steep: a bubble's swipe-to-reply gives way.
    static bool shouldBubbleReplyYieldToBackSwipe(double startX, double width, double height);

    ChatBackSwipePolicy() = delete;
};

} // namespace zuno
