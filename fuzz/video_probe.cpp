// A video the person picks, or a received one they forward, is probed before it is exported:
// whatever the bytes, the tracks, the length and the first picture are read without crashing,
// from the one file only and as a container videos come in, within the open's allocation cap.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz/FuzzScratchFile.hpp"
#include "platform/media/VideoAsset.hpp"
#include "platform/media/VideoFrame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(fuzzScratchFile("forward.mp4"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const zuno::media::VideoAsset asset(fuzzScratchFile("forward.mp4"));
    try {
        for (const auto& track : asset.loadVideoTracks())
            if (track.naturalSize.width < 0 || track.naturalSize.height < 0) __builtin_trap();
        (void)asset.loadDurationSeconds();
        const auto frame = zuno::media::copyFirstVideoFrame(asset, true);
        if (frame.rgba.size() != std::size_t(frame.width) * std::size_t(frame.height) * 4) __builtin_trap();
    } catch (const zuno::media::VideoError&) {
    }
    return 0;
}
