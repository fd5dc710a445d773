#pragma once
#include <cstdint>
#include <memory>
#include <span>

namespace zuno::media {

// Decibels full scale of sound whose samples (from −1 to 1) have the given mean square: a
// full-scale square wave is 0, a full-scale sine about −3; silence is `silentPower`.
constexpr double silentPower = -160;
double powerDbfs(double meanSquare);

// The level of a recording while it grows, from its decoded sound: each update decodes the part
// not decoded before, and the average power is that of the samples decoded since it was last read.
class AudioLevelMeter {
public:
    AudioLevelMeter();
    ~AudioLevelMeter();
    AudioLevelMeter(const AudioLevelMeter&) = delete;
    AudioLevelMeter& operator=(const AudioLevelMeter&) = delete;

    // `recording` is the whole recording so far, each one beginning with the one before. Its last
    // packet waits for the next update, as it may be cut short. False when what is there cannot be
    // read (yet): too short for its header, or no recording these decoders take; never throws for
    // the bytes themselves.
    bool update(std::span<const std::uint8_t> recording);
    // The channel's power in dBFS over the samples decoded since the last call for it;
    // `silentPower` when none were, or for a channel the recording does not have.
    double averagePower(int channel);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zuno::media
