#pragma once
#include <string>

namespace zuno {

// How far the finger must slide from where it touched down, in points: further than
// `cancelDistance` to the left arms cancelling, further than `lockDistance` up arms locking.
struct HoldToTalkZones {
    double cancelDistance = 88;
    double lockDistance = 72;
};

// What the hold-to-talk button reports when a press ends.
enum class HoldToTalkOutcome { none, cancel, lock, send };

// The hold-to-talk button's reading of one press: a press starts on its first movement report,
// sliding arms and disarms the cancel and lock zones, and the flags of the last movement decide
// how it ends. A press that begins while a locked recording runs is ignored whole, so it can
// neither start a second recording nor end the locked one.
class HoldToTalkGesture {
public:
    explicit HoldToTalkGesture(HoldToTalkZones zones = {}) : zones_(zones) {}

    // One movement report, with the translation from touch-down (dy grows downward). Returns
    // true when it begins a press, which starts a recording.
    bool change(double dx, double dy, bool recordingLocked = false);
    // The finger lifted: how the press ends. Every flag is cleared.
    HoldToTalkOutcome end();

    bool isRecording() const { return isRecording_; }
    bool willCancel() const { return willCancel_; }
    bool willLock() const { return willLock_; }
    // "取消", "锁定", "录音中" or "按住 说话", the first that applies.
    std::string labelText() const;

private:
    HoldToTalkZones zones_;
    bool isRecording_ = false;
    bool willCancel_ = false;
    bool willLock_ = false;
    bool ignoringPress_ = false;
};

} // namespace zuno
