#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>

namespace zuno::media {

// A recording that cannot be decoded, or a clip that cannot be encoded or written.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AacEncoding {
    int sampleRate = 44100; // one of AAC's rates, 8000 to 96000
    int channels = 1;       // 1 or 2
    std::int64_t bitRate = 64000;
};

// Decodes a recording held in memory (what recorders write: WebM or Ogg with Opus or Vorbis,
// MPEG-4 with AAC, WAV) and writes its first audio track to `file` as AAC in an MPEG-4 audio
// file, created 0600. Returns the clip's length in seconds. Blocking: run it on the background
// pool. Throws AudioError when the bytes hold no decodable sound, the encoding is not one AAC
// takes or the file cannot be written; no file is left behind then.
double encodeM4A(std::span<const std::uint8_t> recording, const std::filesystem::path& file, AacEncoding encoding);

} // namespace zuno::media
