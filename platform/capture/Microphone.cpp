/*
 * Keeps the one microphone in use, at first one that throws MicrophoneError when activated or
 * asked for a recorder.
 */
#include "platform/capture/Microphone.hpp"


namespace zuno::capture {

namespace {

class UnavailableMicrophone final : public Microphone {
public:
    void activateRecordingSession() override { throw MicrophoneError("no microphone"); }
    void deactivateSession() noexcept override {}
    std::unique_ptr<AudioRecorder> makeRecorder(const std::filesystem::path&, AudioRecorderSettings) override {
        throw MicrophoneError("no microphone");
    }
};

std::shared_ptr<Microphone>& currentMicrophone() {
    static std::shared_ptr<Microphone> mic = std::make_shared<UnavailableMicrophone>();
    return mic;
}

} // namespace

// The reference holds no share: setMicrophone may destroy the object behind it.
Microphone& microphone() { return *currentMicrophone(); }

void setMicrophone(std::shared_ptr<Microphone> mic) {
    // The holder is never left null, so microphone() can dereference it unchecked.
    currentMicrophone() = mic ? std::move(mic) : std::make_shared<UnavailableMicrophone>();
}

} // namespace zuno::capture
