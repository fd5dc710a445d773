#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/async/TaskHandle.hpp"
#include "platform/playback/AudioPlayback.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::playback {

// A clip played by the browser page the app is shown in: the host serves the file under the
// launch secret and the page plays that address in an audio element until it ends, fails or is
// stopped. Main executor only.
class BrowserAudioPlayer final : public AudioPlayer, public std::enable_shared_from_this<BrowserAudioPlayer> {
public:
    BrowserAudioPlayer(std::function<std::shared_ptr<ui::DeviceChannel>()> channel, std::filesystem::path clip);
    ~BrowserAudioPlayer() override;

    // False when no page is there to play it.
    bool play() override;
    // Stops the page's element; the delegate hears nothing of a stopped clip.
    void stop() override;
    bool isPlaying() const override { return playing_; }

private:
    static Task<void> playing(std::weak_ptr<BrowserAudioPlayer> weak, std::uint64_t run,
                              std::shared_ptr<ui::DeviceChannel> channel, ui::ServedMedia media);

    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
    std::filesystem::path clip_;
    bool playing_ = false;
    std::uint64_t run_ = 0;
    TaskHandle task_;
};

// The page's speaker. A page has no audio session to configure, so those calls do nothing.
class BrowserAudioOutput final : public AudioOutput {
public:
    // The channel comes from `channel` on every play, so a page that reconnects is found again.
    explicit BrowserAudioOutput(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel);

    void setPlaybackCategory() override {}
    void setActive(bool) override {}
    // Throws AudioPlaybackError unless the file holds audio this machine can decode: the page
    // is never handed a file that is not a clip.
    std::shared_ptr<AudioPlayer> makePlayer(const std::filesystem::path& clip) override;

private:
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
};

// The page's audio handler ("audio.play"), added to the page once before it loads, and the
// browser output as the app's audio output.
void installBrowserAudioPlayback();

} // namespace zuno::playback
