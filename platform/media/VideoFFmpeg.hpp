#pragma once
// Internal to platform/media: owning handles over the ffmpeg libraries for the video .cpp files.
// Never include this from a public header.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>

#include "platform/media/VideoAsset.hpp"

namespace zuno::media::ff {

struct InputDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
// An output context with its file (closed when one was opened).
struct OutputDeleter {
    void operator()(AVFormatContext* c) const;
};

using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// Silences the libraries' log once per process; every opening of outside media calls it.
void quietLibraries();
std::string errorText(int err);
// Throws VideoError with `what` and the library's text for `err`.
[[noreturn]] void fail(const std::string& what, int err);
// Throws VideoError when `err` is negative.
void check(int err, const char* what);

Frame makeFrame();
Packet makePacket();

// Opens a media file and reads its stream information; throws VideoError when it is none.
Input openInput(const std::filesystem::path& file);
// The first stream of the given kind (cover pictures are no video track); -1 when there is none.
int firstStream(const AVFormatContext* input, AVMediaType type);
// A decoder opened for the stream; throws VideoError when there is none.
Codec openDecoder(const AVStream* stream);
// The stream's display matrix as a transform; identity when it has none.
AffineTransform transformOf(const AVStream* stream);

// Feeds one packet (nothing to flush) and hands every frame that comes out to `onFrame`.
// A damaged packet is skipped; whether anything decoded at all is judged at the end.
template <class F>
void decode(AVCodecContext* dec, const AVPacket* packet, AVFrame* frame, F&& onFrame) {
    int err = avcodec_send_packet(dec, packet);
    if (err == AVERROR_INVALIDDATA) return;
    if (err < 0 && err != AVERROR_EOF) fail("cannot decode the source", err);
    for (;;) {
        err = avcodec_receive_frame(dec, frame);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err == AVERROR_INVALIDDATA) continue;
        check(err, "cannot decode the source");
        onFrame(frame);
        av_frame_unref(frame);
    }
}

} // namespace zuno::media::ff
