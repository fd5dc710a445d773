/*
 * Keeps one audio output for the whole process behind a mutex and hands out shared ownership, so a
 * replaced output lives on while a caller holds it. With none installed, a lookup returns an
 * output whose methods all throw, so callers need no null check.
 */
#include "platform/playback/AudioPlayback.hpp"

#include <mutex>

namespace zuno::playback {

namespace {

class NoAudioOutput final : public AudioOutput {
public:
    void setPlaybackCategory() override { throw AudioPlaybackError("no audio output"); }
    void setActive(bool) override { throw AudioPlaybackError("no audio output"); }
    std::shared_ptr<AudioPlayer> makePlayer(const std::filesystem::path&) override {
        throw AudioPlaybackError("no audio output");
    }
};

std::mutex gAudioMutex;
std::shared_ptr<AudioOutput> gAudioOutput;

} // namespace

std::shared_ptr<AudioOutput> defaultAudioOutput() {
    std::lock_guard lock(gAudioMutex);
    if (!gAudioOutput) return std::make_shared<NoAudioOutput>();
    return gAudioOutput;
}

void setDefaultAudioOutput(std::shared_ptr<AudioOutput> output) {
    std::lock_guard lock(gAudioMutex);
    gAudioOutput = std::move(output);
}

} // namespace zuno::playback
