/*
 * Feeds a drag gesture into a HoldToTalkGesture and turns its results into callbacks. Movement
 * goes through changed(), which may start a recording; lifting goes through ended(), which calls
 * at most one of cancel, lock and send. The gesture is held in a State, and body() derives the
 * label, colours and scale from its flags.
 */
#include "app/Conversation/Composer/VoiceRecordHoldButton.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The first lambda creates the component; the second only swaps the callbacks of an existing one,
// so a press in progress keeps its flags. The zones count at creation alone.
View VoiceRecordHoldButton::make(Callbacks callbacks, HoldToTalkZones zones) {
    return child<VoiceRecordHoldButton>(
        [callbacks, zones] { return std::make_shared<VoiceRecordHoldButton>(callbacks, zones); },
        [callbacks](VoiceRecordHoldButton& b) { b.configure(callbacks); });
}

void VoiceRecordHoldButton::changed(double dx, double dy) {
    const bool locked = callbacks_.recordingLocked && callbacks_.recordingLocked();
    bool began = false;
    gesture_.modify([&](HoldToTalkGesture& g) { began = g.change(dx, dy, locked); });
    // Called after modify() has returned, so the callback finds the gesture already recording.
    if (began && callbacks_.start) callbacks_.start();
}

void VoiceRecordHoldButton::ended() {
    HoldToTalkOutcome outcome = HoldToTalkOutcome::none;
    gesture_.modify([&](HoldToTalkGesture& g) { outcome = g.end(); });
    // Stays null for none, so an ignored press reports nothing.
    const std::function<void()>* callback = nullptr;
    switch (outcome) {
    case HoldToTalkOutcome::none: break;
    case HoldToTalkOutcome::cancel: callback = &callbacks_.cancel; break;
    case HoldToTalkOutcome::lock: callback = &callbacks_.lock; break;
    case HoldToTalkOutcome::send: callback = &callbacks_.send; break;
    }
    if (callback && *callback) (*callback)();
}

View VoiceRecordHoldButton::body() {
    const auto& g = *gesture_;
    const Color fill = g.willCancel()    ? ZunoTheme::warning().opacity(0.12)
                       : g.isRecording() ? ZunoTheme::primary().opacity(0.16)
                                         : ZunoTheme::panelElevated();
    const Color outline = g.willCancel() ? ZunoTheme::warning().opacity(0.8) : ZunoTheme::separator().opacity(0.65);
    const auto shape = ShapeSpec::rounded(15, true);
    auto self = std::static_pointer_cast<VoiceRecordHoldButton>(shared_from_this());
    DragGesture press;
    // A zero distance lets the touch itself begin the press, without any slide.
    press.minimumDistance = 0;
    // The handlers hold weak pointers, so the gesture does not keep the component alive and does
    // nothing once it is gone.
    press.onChanged = [w = std::weak_ptr(self)](const DragValue& v) {
        if (auto b = w.lock()) b->changed(v.translationX, v.translationY);
    };
    press.onEnded = [w = std::weak_ptr(self)](const DragValue&) {
        if (auto b = w.lock()) b->ended();
    };
    return Label(g.labelText(), "waveform")
        .font(Font::callout().weighted("semibold"))
        .foregroundColor(g.willCancel() ? ZunoTheme::warning() : ZunoTheme::textPrimary())
        .frame(FrameSpec{.maxWidth = infinity, .minHeight = 38})
        .background(shape, fill)
        .overlay(Shape(shape).stroke(outline, 1))
        .scaleEffect(g.isRecording() && !g.willCancel() ? 1.015 : 1)
        .animation(Animation::spring(0.18, 0.85))
        .simultaneousGesture(press)
        .accessibilityLabel("按住录音");
}

} // namespace zuno
