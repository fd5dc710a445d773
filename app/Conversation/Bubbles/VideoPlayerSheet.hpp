#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/playback/VideoPlayback.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// One local video full screen: the platform's player view with its own controls on black, and
// a close button in the top-trailing corner. The player is made when the sheet shows and is
// paused and dropped when it goes; it never starts playing by itself.
class VideoPlayerSheet : public ui::Component {
public:
    static ui::View make(std::filesystem::path videoURL, std::function<void()> onDismiss);

    VideoPlayerSheet(std::filesystem::path videoURL, std::function<void()> onDismiss)
        : videoURL_(std::move(videoURL)), onDismiss_(std::move(onDismiss)) {}
    void configure(std::filesystem::path videoURL, std::function<void()> onDismiss) {
        videoURL_ = std::move(videoURL);
        onDismiss_ = std::move(onDismiss);
    }
    ui::View body() override;

    const std::shared_ptr<playback::VideoPlayer>& player() const { return *player_; }

private:
    std::filesystem::path videoURL_;
    std::function<void()> onDismiss_;
    ui::State<std::shared_ptr<playback::VideoPlayer>> player_{};
};

} // namespace zuno
