#include "platform/playback/AudioClipProbe.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zuno::playback {

std::optional<AudioClipInfo> probeAudioClip(const std::filesystem::path& file) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    struct Close {
        AVFormatContext* c;
        ~Close() { avformat_close_input(&c); }
    } closer{raw};
    if (avformat_find_stream_info(raw, nullptr) < 0) return std::nullopt;
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder) return std::nullopt;
    AudioClipInfo info;
    if (raw->duration > 0) info.durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
    return info;
}

} // namespace zuno::playback
