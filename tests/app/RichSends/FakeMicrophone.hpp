#pragma once
// A scripted microphone: whether it opens, the clip a recording leaves in its file, the power
// it reports, and when the file is finished.
#include <fstream>
#include <memory>
#include <vector>

#include "platform/capture/Microphone.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::test {

class FakeMicrophone final : public capture::Microphone, public std::enable_shared_from_this<FakeMicrophone> {
public:
    bool available = true;
    Bytes clip = Bytes{'c', 'l', 'i', 'p'};
    double power = -30;
    int activations = 0;
    int deactivations = 0;
    std::vector<std::filesystem::path> files;
    // Set: recorders stop without finishing their file; the test settles `finishing` itself.
    bool holdFinish = false;
    // Set: recorders report that they stopped on their own, as when access is taken away.
    bool givesUp = false;
    std::vector<capture::RecordingFinished> finishing;

    void activateRecordingSession() override {
        if (!available) throw capture::MicrophoneError("denied");
        ++activations;
    }
    void deactivateSession() noexcept override { ++deactivations; }
    std::unique_ptr<capture::AudioRecorder> makeRecorder(const std::filesystem::path& file, capture::AudioRecorderSettings) override {
        if (!available) throw capture::MicrophoneError("denied");
        files.push_back(file);
        return std::make_unique<Recorder>(shared_from_this(), file);
    }

private:
    class Recorder final : public capture::AudioRecorder {
    public:
        Recorder(std::shared_ptr<FakeMicrophone> mic, std::filesystem::path file) : mic_(std::move(mic)), file_(std::move(file)) {}
        bool record() override {
            recording_ = true;
            std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(mic_->clip.data()),
                                                        static_cast<std::streamsize>(mic_->clip.size()));
            return true;
        }
        void stop() override {
            recording_ = false;
            if (!mic_->holdFinish) done_.fulfil(file_);
        }
        bool isRecording() const override { return recording_ && !mic_->givesUp; }
        double averagePower(int) override { return mic_->power; }
        capture::RecordingFinished finished() override {
            mic_->finishing.push_back(done_);
            return done_;
        }

    private:
        std::shared_ptr<FakeMicrophone> mic_;
        std::filesystem::path file_;
        bool recording_ = false;
        capture::RecordingFinished done_;
    };
};

// Puts a fake microphone in place for one test.
struct MicrophoneOverride {
    std::shared_ptr<FakeMicrophone> mic = std::make_shared<FakeMicrophone>();
    MicrophoneOverride() { capture::setMicrophone(mic); }
    ~MicrophoneOverride() { capture::setMicrophone(nullptr); }
};

} // namespace zuno::test
