// A peer's voice clip, as downloaded, goes to the probe before it is played: whatever the bytes,
// the probe answers without crashing, reading only the one file as the app's own container.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz/FuzzScratchFile.hpp"
#include "platform/playback/AudioClipProbe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(fuzzScratchFile("clip.m4a"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto clip = zuno::playback::probeAudioClip(fuzzScratchFile("clip.m4a"));
    if (clip && (!std::isfinite(clip->durationSeconds) || clip->durationSeconds < 0)) __builtin_trap();
    return 0;
}
