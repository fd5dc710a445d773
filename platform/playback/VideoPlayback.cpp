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
    bool paused_ = true;
};

class NoVideoOutput final : public VideoOutput {
public:
    std::shared_ptr<VideoPlayer> makePlayer(const std::filesystem::path&) override { return std::make_shared<BlankPlayer>(); }
};

std::mutex gMutex;
std::shared_ptr<VideoOutput> gOutput;

} // namespace

std::shared_ptr<VideoOutput> defaultVideoOutput() {
    std::lock_guard lock(gMutex);
    if (!gOutput) return std::make_shared<NoVideoOutput>();
    return gOutput;
}

void setDefaultVideoOutput(std::shared_ptr<VideoOutput> output) {
    std::lock_guard lock(gMutex);
    gOutput = std::move(output);
}

} // namespace zuno::playback
