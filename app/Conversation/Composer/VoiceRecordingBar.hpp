#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/Conversation/Composer/WaveformLevels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The card under the composer while a voice message records: the elapsed time, a live waveform
// and a hint; locked (hands-free) it adds discard and send. Its two timers tick the host's
// seconds and sample the microphone level; the recording itself belongs to the host.
class VoiceRecordingBar : public ui::Component {
public:
    struct Inputs {
        std::int64_t seconds = 0;
        bool locked = false;
        std::function<double()> sampleLevel{};
        std::function<void()> tick{};
        std::function<void()> cancel{};
        std::function<void()> send{};
        std::chrono::steady_clock::duration tickInterval = std::chrono::seconds(1);
        std::chrono::steady_clock::duration meterInterval = std::chrono::milliseconds(80);
    };

    static ui::View make(Inputs inputs);

    explicit VoiceRecordingBar(Inputs inputs) : inputs_(std::move(inputs)) {}
    void configure(Inputs inputs) { inputs_ = std::move(inputs); }
    ui::View body() override;

    const WaveformLevels& waveform() const { return *waveform_; }
    // Minutes, a colon and two-digit seconds.
    std::string durationText() const;

private:
    void tick();
    void sample();

    Inputs inputs_;
    ui::State<WaveformLevels> waveform_;
};

} // namespace zuno
