#pragma once
// Internal to platform/media: an AAC track of an MPEG-4 output, fed decoded sound of any sample
// format, layout and rate. Never include this from a public header.
#include <cstdint>

#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::media::ff {

struct AacFormat {
    int sampleRate = 44100; // one the encoder supports
    int channels = 1;
    std::int64_t bitRate = 64000;
};

class AacTrack {
public:
    // Adds the track to `output`, whose header is not written yet; `source` decodes what comes in.
    AacTrack(AVFormatContext* output, const AVCodecContext* source, AacFormat format);

    // Converts and encodes one decoded frame, writing whole AAC frames as they are ready.
    void add(const AVFrame* sound);
    // Encodes what is still queued and drains the encoder; call once, before the trailer.
    void finish();
    // Samples handed to the encoder, at the track's rate.
    std::int64_t samples() const { return samplesOut_; }

private:
    void convert(const AVFrame* sound);
    void send(int samples);
    void drain();
    Frame frame(int samples) const;

    AVFormatContext* output_;
    AVStream* stream_ = nullptr;
    Codec enc_;
    Swr swr_;
    Fifo fifo_;
    int frameSize_ = 1024;
    std::int64_t samplesOut_ = 0;
};

// Creates the file 0600 (ffmpeg would make it 0666 less the umask) so the muxer then truncates
// it keeping the mode; a link in its place is refused rather than followed.
void createPrivateFile(const std::filesystem::path& file, const char* what);

} // namespace zuno::media::ff
