#pragma once
// Short MP4 files made on the spot with the ffmpeg libraries, so video tests need no fixtures.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zuno::test {

struct GeneratedVideo {
    int width = 64;
    int height = 48;
    int frames = 12; // at 24 a second: half a second; 0 writes no video track
    std::array<std::uint8_t, 3> colour{40, 160, 220};
    // A square in the stored picture's top-left corner, so a turned picture shows which way it went.
    std::array<std::uint8_t, 3> marker{250, 250, 250};
    int markerSide = 16;
    // Clockwise quarter turns the player applies (the track's display matrix), as a phone held
    // upright records: 1 is the matrix (0, 1, -1, 0).
    int quarterTurns = 0;
    bool audio = false; // half a second of a tone, AAC, mono
    // WebM with VP8 (and Opus) as a browser camera records, instead of MP4 with H.264 (and AAC).
    bool webm = false;
    // Encoders by name in place of those (a codec the app does not take, say).
    const char* videoEncoder = nullptr;
    const char* audioEncoder = nullptr;
};

// Writes the video as H.264 (nearly lossless) in MP4, or as WebM; throws std::runtime_error on
// failure.
void writeGeneratedVideo(const std::filesystem::path& file, const GeneratedVideo& video = {});

// What a media file holds, read with the ffmpeg libraries directly: the container's major brand
// ("isom" for what the MP4 writer makes), the codecs of its first video and audio streams (empty
// when there is none), the stored picture size and the number of video packets.
struct VideoFileFacts {
    std::string brand;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0;
    int height = 0;
    int videoPackets = 0;
};
VideoFileFacts inspectVideoFile(const std::filesystem::path& file);

// Overwrites the payload of the file's media data box with zeros, keeping its structure, so the
// file opens but no picture decodes.
void zeroMediaData(const std::filesystem::path& file);

} // namespace zuno::test
