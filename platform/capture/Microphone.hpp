#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace zuno::capture {

// Thrown when the microphone cannot be used: no device, access denied, or the recorder failed.
struct MicrophoneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a clip is encoded; the recorder's file is AAC in an MPEG-4 container.
struct AudioRecorderSettings {
    std::int32_t sampleRate = 44100;
    std::int32_t channels = 1;
    std::int32_t bitRate = 64000;
    bool operator==(const AudioRecorderSettings&) const = default;
};

// One recording into one file. The file is complete once stop() returns.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    virtual bool record() = 0;
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
    // The average power of the channel since the last call, in decibels full scale (0 loudest).
    virtual double averagePower(int channel) = 0;
};

// The device's microphone: the recording session and recorders over it.
class Microphone {
public:
    virtual ~Microphone() = default;
    // Takes the microphone for recording; throws MicrophoneError when it cannot.
    virtual void activateRecordingSession() = 0;
    // Gives it back and lets other audio resume; never throws.
    virtual void deactivateSession() noexcept = 0;
    // A recorder writing to `file`; throws MicrophoneError when none can be made.
    virtual std::unique_ptr<AudioRecorder> makeRecorder(const std::filesystem::path& file, AudioRecorderSettings settings) = 0;
};

// The microphone in use: the browser page's once a page is attached, else one that is never
// available (a machine without a page has nothing to record from).
Microphone& microphone();
// Replaces it (null restores the unavailable one).
void setMicrophone(std::shared_ptr<Microphone> mic);

} // namespace zuno::capture
