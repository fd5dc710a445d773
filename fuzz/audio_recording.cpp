// Recordings come from the browser page: the level meter reading them as they grow and the clip
// encoder must refuse broken data without crashing and leave no file behind when they do.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz/FuzzScratchFile.hpp"
#include "platform/media/AudioEncoder.hpp"
#include "platform/media/AudioLevelMeter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> recording(data, size);
    zuno::media::AudioLevelMeter meter;
    meter.update(recording.first(size / 2));
    meter.update(recording);
    const double power = meter.averagePower(0);
    if (!(power >= zuno::media::silentPower && power <= 1e-9)) __builtin_trap();
    try {
        const double seconds = zuno::media::encodeM4A(recording, fuzzScratchFile("clip.m4a"), {});
        if (!(seconds > 0)) __builtin_trap();
    } catch (const zuno::media::AudioError&) {
        if (std::filesystem::exists(fuzzScratchFile("clip.m4a"))) __builtin_trap();
    }
    return 0;
}
