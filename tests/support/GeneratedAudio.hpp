#pragma once
// Short recordings made on the spot with the ffmpeg libraries, so audio tests need no fixtures,
// and what an encoded clip holds, read back with the libraries directly.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zuno::test {

struct GeneratedTone {
    double seconds = 1.0;
    double frequency = 440;
    double amplitude = 0.5; // of full scale
    int sampleRate = 48000;
    int channels = 1;
    double silentLead = 0; // seconds of silence before the tone, within `seconds`
};

// A sine as a browser's media recorder writes it: Opus in WebM, streamed (no index, no length).
std::vector<std::uint8_t> toneAsWebmOpus(const GeneratedTone& tone = {});
// The same sine as 16-bit PCM in WAV.
std::vector<std::uint8_t> toneAsWav(const GeneratedTone& tone = {});

struct AudioFileFacts {
    std::string format;   // the demuxer's name list, e.g. "mov,mp4,m4a,3gp,3g2,mj2"
    std::string brand;    // the MPEG-4 major brand, e.g. "M4A "
    std::string codec;    // of the first audio stream
    int sampleRate = 0;
    int channels = 0;
    double decodedSeconds = 0; // samples decoded over the sample rate
    double meanSquare = 0;     // of every decoded sample of channel 0, from −1 to 1
};
// Throws std::runtime_error when the file does not open or has no audio.
AudioFileFacts inspectAudioFile(const std::filesystem::path& file);

} // namespace zuno::test
