/*
 * Joins the composer to the conversation store and to the chat screen's callbacks. Each body run
 * hands the composer a set of closures, then reads the store's voice state and adds the recording
 * bar below when a recording is running or locked. Both the composer and the bar can send a voice
 * message, and both go through one helper that sets the minimum length. Draft and panel stay with
 * the chat screen and are reached through bindings.
 */
#include "app/Conversation/Composer/ChatComposerSection.hpp"

#include <algorithm>

#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Composer/ComposerView.hpp"
#include "app/Conversation/Composer/VoiceRecordingBar.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

using namespace ui;

View ChatComposerSection::make(Inputs inputs) {
    return child<ChatComposerSection>([inputs] { return std::make_shared<ChatComposerSection>(inputs); },
                                      [inputs](ChatComposerSection& s) { s.configure(inputs); });
}

ChatComposerSection::ChatComposerSection(Inputs inputs) : inputs_(std::move(inputs)) {}

// Focus and the open panel are given up before the recorder starts, so neither is left over beside
// the recording bar.
void ChatComposerSection::startVoice() {
    resignAllFocus();
    inputs_.panel.set(std::nullopt);
    composerStore::startVoiceRecording(*inputs_.store);
}

void ChatComposerSection::sendVoice(std::int64_t seconds) {
    // A recording is sent as at least one second long: 0 becomes 1, while 5 stays 5.
    composerStore::sendVoiceRecording(*inputs_.store, inputs_.conversationID, std::max<std::int64_t>(1, seconds));
}

View ChatComposerSection::body() {
    // The closures below copy this shared pointer, so each one keeps the store alive by itself.
    auto store = inputs_.store;
    const auto conversationID = inputs_.conversationID;
    ComposerView::Inputs composer{
        .draft = inputs_.draft,
        .activePanel = inputs_.panel,
        .store = store,
        .send = inputs_.send,
        .startVoice = [this] { startVoice(); },
        .lockVoice = [store] { composerStore::lockVoiceRecording(*store); },
        .cancelVoice = [store] { composerStore::cancelVoiceRecording(*store); },
        .sendVoice = [this, store] { sendVoice(composerStore::currentVoiceRecordingSeconds(*store)); },
        .openAction =
            [open = inputs_.openMoreAction](MoreAction action) {
                // Runs even when the chat screen gave no handler, which may be empty.
                resignAllFocus();
                if (open) open(action);
            },
        .sendSticker = [store, conversationID](const StickerAsset& s) { composerStore::sendSticker(*store, s, conversationID); },
        .recordingLocked = [store] { return store->voiceState().is<VoiceRecorderState::Locked>(); },
    };
    Children column{ComposerView::make(std::move(composer))};
    const auto& voice = store->voiceState();
    const bool recording = voice.is<VoiceRecorderState::Recording>();
    if (recording || voice.is<VoiceRecorderState::Locked>()) {
        // The bar's closures hold this value as it was when the body ran. A bar built at 4 seconds
        // ticks to 5 and would send 4; firing its tick twice asks for 5 both times. The composer's
        // own send reads the current seconds from the store instead.
        const auto seconds = voice.elapsedSeconds();
        column.push_back(VoiceRecordingBar::make({
            .seconds = seconds,
            .locked = !recording,
            .sampleLevel = [store] { return composerStore::sampleVoiceRecordingLevel(*store); },
            .tick = [store, seconds] { composerStore::tickVoiceRecording(*store, seconds + 1); },
            .cancel = [store] { composerStore::cancelVoiceRecording(*store); },
            .send = [this, seconds] { sendVoice(seconds); },
            .tickInterval = inputs_.tickInterval,
            .meterInterval = inputs_.meterInterval,
        }));
    }
    return VStack(StackOptions{.spacing = 0}, std::move(column));
}

} // namespace zuno
