#pragma once
#include <cstddef>
#include <vector>

namespace zuno {

// The recording bar's level history, oldest first: a fixed number of entries that starts flat
// and takes each new meter sample at the end, dropping the oldest.
class WaveformLevels {
public:
    static constexpr std::size_t count = 24;
    static constexpr double initialLevel = 0.12;
    static constexpr double minimumLevel = 0.04;

    WaveformLevels() : levels_(count, initialLevel) {}

    // Takes one sample, clamped to 0.04...1.
    void push(double level);
    const std::vector<double>& levels() const { return levels_; }

private:
    std::vector<double> levels_;
};

// The height of one waveform bar in points: 22 points at full level, never under 6.
double waveformBarHeight(double level);

} // namespace zuno
