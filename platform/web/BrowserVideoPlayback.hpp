#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/TaskHandle.hpp"
#include "platform/playback/VideoPlayback.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::playback {

// A video shown by the browser page: the host serves the file under the launch secret and the
// page puts a video element with its own controls into the player view ("VideoPlayerView"),
// paused at the start. The page reports when the person plays or pauses it; the element goes
// when the player does. Main executor only.
class BrowserVideoPlayer final : public VideoPlayer {
public:
    // No page (`channel` null or `media` empty): a player that shows nothing.
    BrowserVideoPlayer(std::shared_ptr<ui::DeviceChannel> channel, ui::ServedMedia media);
    ~BrowserVideoPlayer() override;

    void pause() override;
    bool isPaused() const override { return state_->paused; }
    std::string viewSource() const override { return media_.url(); }

private:
    struct State {
        std::string id;  // the page's name of its element, not a secret
        bool paused = true;
    };
    static Task<void> watch(std::shared_ptr<State> state, std::shared_ptr<ui::DeviceChannel> channel, std::string src);

    std::shared_ptr<ui::DeviceChannel> channel_;
    ui::ServedMedia media_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    TaskHandle watch_;
};

class BrowserVideoOutput final : public VideoOutput {
public:
    // The channel comes from `channel` for every player, so a page that reconnects is found again.
    explicit BrowserVideoOutput(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel);
    std::shared_ptr<VideoPlayer> makePlayer(const std::filesystem::path& file) override;

private:
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
};

// The page's video handlers ("video.show", "video.pause"), added to the page once before it
// loads, and the browser output as the app's video output.
void installBrowserVideoPlayback();

} // namespace zuno::playback
