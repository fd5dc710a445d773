#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/capture/Microphone.hpp"
#include "platform/ui/DeviceChannel.hpp"

namespace zuno::capture {

struct BrowserMicrophoneOptions {
    // How often the page hands over what it recorded, so the level meter follows the voice.
    std::chrono::milliseconds timeslice{200};
    // A hand-over the page does not answer in this time ends the recording.
    std::chrono::steady_clock::duration takeTimeout = std::chrono::seconds(10);
    // The most one hand-over and one whole recording may carry.
    std::size_t maxTakeBytes = 4 * 1024 * 1024;
    std::size_t maxRecordingBytes = 32 * 1024 * 1024;
};

// The microphone of the browser page the app is shown in, over the view layer's device channel:
// the page records with its media recorder (the browser asks the person for access) and streams
// what it recorded to the host, which meters the sound as it arrives and, once stopped, encodes
// the clip as AAC in the recorder's .m4a file on the background pool.
class BrowserMicrophone final : public Microphone {
public:
    using Options = BrowserMicrophoneOptions;

    // The channel comes from `channel` on every recording, so a page that reconnects is found again.
    explicit BrowserMicrophone(std::function<std::shared_ptr<ui::DeviceChannel>()> channel = ui::deviceChannel, Options options = {});

    // Throws MicrophoneError without a page. Whether the page may record is known only once a
    // recording starts: a refusal then stops the recorder on its own.
    void activateRecordingSession() override;
    // The page's microphone closes with each recording; nothing else is held.
    void deactivateSession() noexcept override {}
    std::unique_ptr<AudioRecorder> makeRecorder(const std::filesystem::path& file, AudioRecorderSettings settings) override;

private:
    std::function<std::shared_ptr<ui::DeviceChannel>()> channel_;
    Options options_;
    std::uint64_t nextRecording_ = 0;
};

// The page's microphone handlers ("microphone.open", "microphone.take", "microphone.stop",
// "microphone.close"), added to the page once before it loads, and the browser microphone as
// the app's.
void installBrowserMicrophone();

} // namespace zuno::capture
