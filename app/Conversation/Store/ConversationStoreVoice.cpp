// The hold-to-talk recorder and the voice send.
#include <algorithm>
#include <cmath>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace {

std::filesystem::path newRecordingFile() {
    // Recordings are plaintext voice: they live in the app's private cache, never a shared /tmp.
    const auto dir = paths::cacheRoot() / "tmp" / "voice";
    paths::ensurePrivateDirectory(dir);
    return dir / (newClientRequestID() + ".m4a");
}

} // namespace

void ConversationStore::startVoiceRecording() {
    try {
        const auto file = newRecordingFile();
        auto& mic = capture::microphone();
        mic.activateRecordingSession();
        auto recorder = mic.makeRecorder(file, capture::AudioRecorderSettings{});
        recorder->record();
        audioRecorder_ = std::move(recorder);
        recordingURL_ = file;
        voiceMeterLevel_ = 0.0;
        voiceState_ = VoiceRecorderState::recording(0);
    } catch (const std::exception&) {
        voiceState_ = VoiceRecorderState::idle();
    }
}

void ConversationStore::tickVoiceRecording(std::int64_t seconds) {
    if (voiceState_->is<VoiceRecorderState::Recording>()) voiceState_ = VoiceRecorderState::recording(seconds);
    else if (voiceState_->is<VoiceRecorderState::Locked>()) voiceState_ = VoiceRecorderState::locked(seconds);
}

std::int64_t ConversationStore::currentVoiceRecordingSeconds() const { return voiceState_->elapsedSeconds(); }

double ConversationStore::sampleVoiceRecordingLevel() {
    const bool live = voiceState_->is<VoiceRecorderState::Recording>() || voiceState_->is<VoiceRecorderState::Locked>();
    if (live && audioRecorder_ && !audioRecorder_->isRecording()) {
        // The recorder gave up on its own (access refused, the device gone): the recording ends
        // as one that could not start.
        discardVoiceRecording();
        voiceState_ = VoiceRecorderState::idle();
        return 0.0;
    }
    if (!live || !audioRecorder_ || !audioRecorder_->isRecording()) {
        voiceMeterLevel_ = 0.0;
        return 0.0;
    }
    const double power = std::clamp(audioRecorder_->averagePower(0), -60.0, 0.0);
    const double level = std::clamp(std::pow((power + 60.0) / 60.0, 1.7), 0.04, 1.0);
    voiceMeterLevel_ = level;
    return level;
}

void ConversationStore::lockVoiceRecording() {
    if (auto r = std::get_if<VoiceRecorderState::Recording>(&voiceState_->value))
        voiceState_ = VoiceRecorderState::locked(r->seconds);
}

void ConversationStore::discardVoiceRecording() {
    if (audioRecorder_) audioRecorder_->stop();
    capture::microphone().deactivateSession();
    if (recordingURL_) {
        std::error_code ignored;
        std::filesystem::remove(*recordingURL_, ignored);
    }
    // Nobody waits for its file: the recorder writes nothing more.
    audioRecorder_.reset();
    recordingURL_.reset();
    voiceMeterLevel_ = 0.0;
}

void ConversationStore::cancelVoiceRecording() {
    discardVoiceRecording();
    voiceState_ = VoiceRecorderState::cancelled();
}

void ConversationStore::sendVoiceRecording(std::int64_t conversationID, std::int64_t seconds) {
    // The clip may still be on its way from the recorder; its send waits for it.
    std::optional<capture::RecordingFinished> finished;
    if (audioRecorder_) {
        audioRecorder_->stop();
        finished = audioRecorder_->finished();
    }
    capture::microphone().deactivateSession();
    audioRecorder_.reset();
    auto file = std::move(recordingURL_);
    recordingURL_.reset();
    voiceMeterLevel_ = 0.0;
    voiceState_ = VoiceRecorderState::idle();
    if (!file) return; // nothing was recorded

    // The duration travels as 32-bit milliseconds.
    const std::int64_t whole = std::clamp<std::int64_t>(seconds, 1, 2'147'483);
    const bool sending = sendsNow(conversationID);
    ChatMessage row = newOwnRow(nextLocalID(), conversationID, MessageKind::voice, sending, formatVoiceDuration(whole));
    row.voiceDurationMs = static_cast<std::int32_t>(whole * 1000);
    const std::int64_t id = row.id;
    // The clip stays with its row until the server has it, so a failed send can be retried.
    richSends_[id] = RichSend{.kind = RichSend::Kind::voice,
                              .conversationID = conversationID,
                              .file = *file,
                              .recording = finished,
                              .durationMs = static_cast<std::int32_t>(whole * 1000)};
    applyReplay({row});
    const bool kept = journalRichSend(row, richSends_[id], *file);
    if (kept && localDB_) keepOutboxCopy(id, row.clientRequestID, *file, std::move(finished));
    updateConversationPreview(conversationID, "你: " + row.previewText(), now());
    if (kept) startRichSendOrFlush(id, sending);
}

void ConversationStore::slideUpCancelVoice() { voiceState_ = VoiceRecorderState::cancelled(); }

void ConversationStore::slideLeftTranscribeVoice() { voiceState_ = VoiceRecorderState::transcribeRequested(); }

} // namespace zuno
