#include "platform/playback/AudioClipProbe.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace zuno::playback {

std::optional<AudioClipInfo> probeAudioClip(const std::filesystem::path& file) {
    // Clips come from peers: they are read as the container the app sends (MPEG-4 audio) and
    // from the file itself only, so no other demuxer, playlist or address is ever followed.
    const AVInputFormat* container = av_find_input_format("mp4");
    if (!container) return std::nullopt;
    // A few hundred bytes of a crafted box size would otherwise make the demuxer ask for
    // hundreds of megabytes; no buffer of a voice clip, a picture or a video frame nears this.
    av_max_alloc(std::size_t{64} << 20);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, file.c_str(), container, &options);
    av_dict_free(&options);
    if (opened < 0) return std::nullopt;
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
