/*
 * Draws the recording card from the inputs its host supplies and keeps only the waveform history
 * itself. One timer calls the host's tick; the other reads a level and pushes it into the waveform
 * state. When locked, a second row offers discard and send, which just call the host's callbacks.
 */
#include "app/Conversation/Composer/VoiceRecordingBar.hpp"

#include "app/Conversation/Composer/WaveformMiniBars.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// An update replaces the inputs of the existing component and leaves waveform_ alone, so the level
// history survives new seconds or a change of the locked flag.
View VoiceRecordingBar::make(Inputs inputs) {
    return child<VoiceRecordingBar>([inputs] { return std::make_shared<VoiceRecordingBar>(inputs); },
                                    [inputs](VoiceRecordingBar& b) { b.configure(inputs); });
}

std::string VoiceRecordingBar::durationText() const { return ConversationStore::formatVoiceDuration(inputs_.seconds); }

// The bar does not count by itself: the time shown changes only when the host passes new seconds
// through configure().
void VoiceRecordingBar::tick() {
    if (inputs_.tick) inputs_.tick();
}

void VoiceRecordingBar::sample() {
    // Without a sampler the level is 0, which push() raises to 0.04, so the history lies flat at
    // that floor after 24 samples, about two seconds at the default interval.
    const double level = inputs_.sampleLevel ? inputs_.sampleLevel() : 0;
    waveform_.modify([level](WaveformLevels& w) { w.push(level); });
}

View VoiceRecordingBar::body() {
    const bool locked = inputs_.locked;
    View firstRow = HStack(StackOptions{.spacing = 10},
                           {Circle().fill(ZunoTheme::warning()).frame(8, 8),
                            Text(durationText())
                                .font(Font::callout().weighted("bold"))
                                .monospacedDigit()
                                .foregroundColor(ZunoTheme::textPrimary()),
                            WaveformMiniBars{waveform_->levels(), true}.body().frame(118, 24), Spacer(),
                            Text(locked ? "已锁定录音" : "左滑取消 \u00B7 上滑锁定")
                                .font(Font::caption().weighted("semibold"))
                                .foregroundColor(ZunoTheme::textSecondary())});
    Children rows{firstRow};
    // While unlocked, lifting the finger decides how the recording ends, so the buttons appear
    // only once it runs hands-free.
    if (locked) {
        View discard = Button(SystemImage("trash")
                                  .font(Font::system(16, "semibold"))
                                  .frame(42, 42)
                                  .foregroundColor(ZunoTheme::warning())
                                  .background(ShapeSpec::circle(), ZunoTheme::warning().opacity(0.12)),
                              [this] {
                                  if (inputs_.cancel) inputs_.cancel();
                              });
        View send = Button(SystemImage("paperplane.fill")
                               .font(Font::system(17, "bold"))
                               .frame(48, 48)
                               .foregroundColor(ZunoTheme::onPrimary())
                               .background(ShapeSpec::circle(), ZunoTheme::primary()),
                           [this] {
                               if (inputs_.send) inputs_.send();
                           })
                        .accessibilityLabel("发送语音");
        rows.push_back(HStack(StackOptions{.spacing = 14}, {discard, Spacer(), send}));
    }
    const auto shape = ShapeSpec::rounded(14, true);
    // The timers capture a weak pointer, so they neither extend the component's life nor call into
    // it after it is gone.
    std::weak_ptr<VoiceRecordingBar> self = std::static_pointer_cast<VoiceRecordingBar>(shared_from_this());
    // Order matters here: the first padding comes before the background and lies inside the card,
    // while the later two come after it and act as outer margins.
    return VStack(StackOptions{.spacing = 8}, std::move(rows))
        .padding(EdgeInsets{.top = locked ? 10.0 : 9.0, .leading = 14, .bottom = locked ? 10.0 : 9.0, .trailing = 14})
        .background(shape, ZunoTheme::panel().opacity(0.98))
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.7), 1))
        .padding(Edges::horizontal, 12)
        .padding(Edges::bottom, 8)
        .onTimer(inputs_.tickInterval,
                 [self] {
                     if (auto b = self.lock()) b->tick();
                 })
        .onTimer(inputs_.meterInterval,
                 [self] {
                     if (auto b = self.lock()) b->sample();
                 })
        .accessibilityIdentifier("VoiceRecordingBar");
}

} // namespace zuno
