/*
 * Puts a check between the browser's microphone and whoever records with it: a finished clip is
 * decoded and described before its result is passed on. The outer class forwards the session calls
 * and wraps each recorder it makes. That recorder forwards everything but finished(), which hands
 * out a second result and settles it from a coroutine after the inner one. A clip that cannot be
 * decoded therefore fails for the caller too.
 */
#pragma once
// The browser page's microphone for a test host: each clip is decoded again on its way out and
// described on standard output as "clip <codec> <sample rate> <channels> <seconds>", or
// "clip failed: <why>", before the store may send it.
#include <cstdio>
#include <memory>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/web/BrowserMicrophone.hpp"
#include "tests/support/GeneratedAudio.hpp"

namespace zuno::test {

class InspectedMicrophone final : public capture::Microphone {
public:
    explicit InspectedMicrophone(std::shared_ptr<capture::Microphone> inner) : inner_(std::move(inner)) {}

    void activateRecordingSession() override { inner_->activateRecordingSession(); }
    void deactivateSession() noexcept override { inner_->deactivateSession(); }
    std::unique_ptr<capture::AudioRecorder> makeRecorder(const std::filesystem::path& file, capture::AudioRecorderSettings settings) override {
        return std::make_unique<Recorder>(inner_->makeRecorder(file, settings));
    }

private:
    class Recorder final : public capture::AudioRecorder {
    public:
        explicit Recorder(std::unique_ptr<capture::AudioRecorder> inner) : inner_(std::move(inner)) {}
        bool record() override { return inner_->record(); }
        void stop() override { inner_->stop(); }
        bool isRecording() const override { return inner_->isRecording(); }
        double averagePower(int channel) override { return inner_->averagePower(channel); }
        // Returns at once with a result that is still open. It relies on copies of a
        // RecordingFinished sharing one outcome, since describe() settles its own copy.
        capture::RecordingFinished finished() override {
            capture::RecordingFinished described;
            spawnDetached(mainExecutor(), describe(inner_->finished(), described), "[InspectedMicrophone]");
            return described;
        }

    private:
        // Static and given its values by copy, so it does not need the recorder to live until the
        // clip is ready.
        static Task<void> describe(capture::RecordingFinished clip, capture::RecordingFinished described) {
            auto waiting = clip.wait();
            std::filesystem::path file;
            try {
                file = co_await std::move(waiting);
                // Inside the try, so a file that arrives but does not decode is reported like a
                // failed recording.
                const auto facts = inspectAudioFile(file);
                std::printf("clip %s %d %d %.3f\n", facts.codec.c_str(), facts.sampleRate, facts.channels, facts.decodedSeconds);
            } catch (const std::exception& e) {
                std::printf("clip failed: %s\n", e.what());
                std::fflush(stdout);
                described.fail(std::current_exception());
                co_return;
            }
            std::fflush(stdout);
            // Comes after the flush, so the clip's line is out before anyone waiting can go on.
            described.fulfil(file);
        }

        std::unique_ptr<capture::AudioRecorder> inner_;
    };

    std::shared_ptr<capture::Microphone> inner_;
};

// The page's microphone, its clips described as they are made.
inline void installInspectedBrowserMicrophone() {
    capture::installBrowserMicrophone();
    // Set second, so that the wrapped microphone is the one left in use.
    capture::setMicrophone(std::make_shared<InspectedMicrophone>(std::make_shared<capture::BrowserMicrophone>()));
}

} // namespace zuno::test
