#pragma once

namespace zuno {

// The swipe-to-reply state of one bubble: how far it is pulled aside and whether the pull has
// passed the reply threshold. Own messages are swiped to the left, other people's to the right.
class SwipeReplyTracker {
public:
    static constexpr double minimumDistance = 12;
    static constexpr double horizontalDominance = 1.35;
    static constexpr double maximumOffset = 72;
    static constexpr double replyThreshold = 54;
    static constexpr double iconFadeDistance = 42;

    double offset() const { return offset_; }
    bool triggered() const { return triggered_; }
    // The reply icon shows as the bubble slides away: fully from 42 points.
    double iconOpacity() const;

    // One change of the drag, with its translation. `yieldsToBackSwipe` hands the drag to the
    // screen's back swipe (the bubble returns to rest at once). Returns true when the pull
    // just crossed the threshold outwards, which plays the haptic.
    bool change(double translationX, double translationY, bool mine, bool canSwipe, bool yieldsToBackSwipe);

    // The end of the drag: whether to reply, decided before the bubble springs back to rest.
    bool end();

private:
    double offset_ = 0;
    bool triggered_ = false;
};

} // namespace zuno
