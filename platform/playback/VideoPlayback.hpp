#pragma once
#include <filesystem>
#include <memory>
#include <string>

namespace zuno::playback {

// One video file loaded into the platform's media player. It plays only when the user presses
// play in the player view's own controls.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    virtual void pause() = 0;
    virtual bool isPaused() const = 0;
    // Where the player view loads the video from (in the browser page: an address under the
    // launch secret, never a file path).
    virtual std::string viewSource() const = 0;
};

class VideoOutput {
public:
    virtual ~VideoOutput() = default;
    virtual std::shared_ptr<VideoPlayer> makePlayer(const std::filesystem::path& file) = 0;
};

// The output the app's player views use. Until one is installed its players show nothing.
std::shared_ptr<VideoOutput> defaultVideoOutput();
// Installs the output (the browser page's, or a scripted one in tests); null removes it.
void setDefaultVideoOutput(std::shared_ptr<VideoOutput> output);

} // namespace zuno::playback
