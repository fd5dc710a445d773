/*
 * Keeps one video output for the whole process behind a mutex and shares its ownership with
 * callers. With none installed, a lookup returns an output that makes blank players instead of
 * throwing.
 */
#include "platform/playback/VideoPlayback.hpp"

#include <mutex>

namespace zuno::playback {

namespace {

class BlankPlayer final : public VideoPlayer {
public:
    void pause() override { paused_ = true; }
    bool isPaused() const override { return paused_; }
    std::string viewSource() const override { return {}; }

private:
    // Nothing sets this to false, so a blank player reports itself paused from the start.
    bool paused_ = true;
};

class NoVideoOutput final : public VideoOutput {
public:
    std::shared_ptr<VideoPlayer> makePlayer(const std::filesystem::path&) override { return std::make_shared<BlankPlayer>(); }
};

std::mutex gVideoMutex;
std::shared_ptr<VideoOutput> gVideoOutput;

} // namespace

std::shared_ptr<VideoOutput> defaultVideoOutput() {
    std::lock_guard lock(gVideoMutex);
    if (!gVideoOutput) return std::make_shared<NoVideoOutput>();
    return gVideoOutput;
}

void setDefaultVideoOutput(std::shared_ptr<VideoOutput> output) {
    std::lock_guard lock(gVideoMutex);
    gVideoOutput = std::move(output);
}

} // namespace zuno::playback
