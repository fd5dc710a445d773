#pragma once
#include <filesystem>
#include <optional>

namespace zuno::playback {

// What a clip file holds, read from its container without decoding the sound.
struct AudioClipInfo {
    double durationSeconds = 0;  // 0 when the file does not say
    bool operator==(const AudioClipInfo&) const = default;
};

// The clip's information when the file is a container with an audio stream whose codec this
// machine can decode; nothing otherwise (no file, no audio, damaged or unknown data).
std::optional<AudioClipInfo> probeAudioClip(const std::filesystem::path& file);

} // namespace zuno::playback
