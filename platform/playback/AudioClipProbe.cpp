#include "platform/playback/AudioClipProbe.hpp"

#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::playback {

namespace {

// Clips come from peers: they are read as the container and codec the app sends (MPEG-4 audio,
// AAC) and from the file itself only, so no other demuxer, decoder, playlist or address is ever
// used. No buffer of a voice clip nears the cap, while a crafted box size would ask for hundreds
// of megabytes.
constexpr media::ff::InputLimits voiceClip{"mov,mp4,m4a,3gp,3g2,mj2", "mp4", std::size_t{64} << 20, "aac"};

} // namespace

std::optional<AudioClipInfo> probeAudioClip(const std::filesystem::path& file) {
    try {
        const auto input = media::ff::openInput(file, voiceClip);
        const AVCodec* decoder = nullptr;
        const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (index < 0 || !decoder) return std::nullopt;
        AudioClipInfo info;
        if (input->duration > 0) info.durationSeconds = static_cast<double>(input->duration) / AV_TIME_BASE;
        return info;
    } catch (const media::VideoError&) {
        return std::nullopt;
    }
}

} // namespace zuno::playback
