#pragma once
#include <functional>
#include <memory>

#include "app/Conversation/Composer/HoldToTalkGesture.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The hold-to-talk control of the composer's voice mode. It reads the press (start on touch,
// slide left to cancel, slide up to lock, lift to send) and reports it; whoever supplies the
// callbacks records. While `recordingLocked` answers true, presses are ignored.
class VoiceRecordHoldButton : public ui::Component {
public:
    struct Callbacks {
        std::function<void()> start{};
        std::function<void()> lock{};
        std::function<void()> cancel{};
        std::function<void()> send{};
        std::function<bool()> recordingLocked{};
    };

    static ui::View make(Callbacks callbacks, HoldToTalkZones zones = {});

    VoiceRecordHoldButton(Callbacks callbacks, HoldToTalkZones zones)
        : callbacks_(std::move(callbacks)), gesture_(HoldToTalkGesture(zones)) {}
    void configure(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    ui::View body() override;

    const HoldToTalkGesture& gesture() const { return *gesture_; }

private:
    void changed(double dx, double dy);
    void ended();

    Callbacks callbacks_;
    ui::State<HoldToTalkGesture> gesture_;
};

} // namespace zuno
