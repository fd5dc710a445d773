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

std::mutex gMutex;
std::shared_ptr<AudioOutput> gOutput;

} // namespace

std::shared_ptr<AudioOutput> defaultAudioOutput() {
    std::lock_guard lock(gMutex);
    if (!gOutput) return std::make_shared<NoAudioOutput>();
    return gOutput;
}

void setDefaultAudioOutput(std::shared_ptr<AudioOutput> output) {
    std::lock_guard lock(gMutex);
    gOutput = std::move(output);
}

} // namespace zuno::playback
