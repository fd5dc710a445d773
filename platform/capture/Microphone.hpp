#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/async/Promise.hpp"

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

// Settles once a stopped recording's file is complete: with the file, or failed with
// MicrophoneError when no clip could be made of it.
using RecordingFinished = Promise<std::filesystem::path>;

// One recording into one file. A recorder may still be writing the file after stop() returns:
// finished() says when it is complete.
class AudioRecorder {
public:
    // A recorder destroyed before anyone asked for finished() is discarded: it writes nothing more.
    virtual ~AudioRecorder() = default;
    virtual bool record() = 0;
    virtual void stop() = 0;
    // False once stopped, and once the recording failed on its own (access refused, the device gone).
    virtual bool isRecording() const = 0;
    // The average power of the channel since the last call, in decibels full scale (0 loudest).
    virtual double averagePower(int channel) = 0;
    // The file after stop(); it outlives the recorder, which keeps writing for it.
    virtual RecordingFinished finished() = 0;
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
