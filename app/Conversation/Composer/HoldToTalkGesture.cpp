/*
 * Turns a stream of finger translations into one outcome per press: change() recomputes the zones
 * from each report, and end() reads the last result and resets the flags for the next press.
 */
#include "app/Conversation/Composer/HoldToTalkGesture.hpp"

#include <cmath>

namespace zuno {

bool HoldToTalkGesture::change(double dx, double dy, bool recordingLocked) {
    if (ignoringPress_) return false;
    bool began = false;
    if (!isRecording_) {
        if (recordingLocked) {
            ignoringPress_ = true;
            return false;
        }
        isRecording_ = true;
        began = true;
    }
    // Comparing the axes keeps the two zones exclusive: with the default distances, (-100, -80)
    // arms cancel, (-100, -120) arms lock and (-100, -100) arms neither.
    willCancel_ = dx < -zones_.cancelDistance && std::fabs(dy) < std::fabs(dx);
    willLock_ = dy < -zones_.lockDistance && std::fabs(dx) < std::fabs(dy);
    return began;
}

HoldToTalkOutcome HoldToTalkGesture::end() {
    HoldToTalkOutcome outcome = HoldToTalkOutcome::send;
    if (ignoringPress_ || !isRecording_) {
        outcome = HoldToTalkOutcome::none;
    } else if (willCancel_) {
        outcome = HoldToTalkOutcome::cancel;
    } else if (willLock_) {
        outcome = HoldToTalkOutcome::lock;
    }
    isRecording_ = willCancel_ = willLock_ = ignoringPress_ = false;
    return outcome;
}

std::string HoldToTalkGesture::labelText() const {
    if (willCancel_) return "取消";
    if (willLock_) return "锁定";
    if (isRecording_) return "录音中";
    return "按住 说话";
}

} // namespace zuno
