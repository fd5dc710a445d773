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

#include <cstddef>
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

using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;

// ffmpeg has one limit on any single allocation, for the whole process. An input of outside
// media holds a cap on it while it is open: the limit is the least cap held and goes back to the
// library's default when the last holder closes, so no cap outlives the opens that asked for it.
class AllocationCap {
public:
    explicit AllocationCap(std::size_t bytes);
    ~AllocationCap();
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;

private:
    std::size_t bytes_;
};

// An open input, with the allocation cap it holds while open (none for an input whose bytes
// the app made itself).
class Input {
public:
    Input() = default;
    explicit Input(AVFormatContext* context) : context_(context) {}
    Input(AVFormatContext* context, std::unique_ptr<AllocationCap> cap) : cap_(std::move(cap)), context_(context) {}

    AVFormatContext* get() const { return context_.get(); }
    AVFormatContext* operator->() const { return context_.get(); }
    explicit operator bool() const { return context_ != nullptr; }
    void reset(AVFormatContext* context) { context_.reset(context); }

private:
    std::unique_ptr<AllocationCap> cap_; // released after the context is closed
    std::unique_ptr<AVFormatContext, InputDeleter> context_;
};

// What one open of outside media may do: the demuxers it may run (a forced one, or any of the
// list chosen by probing), the codecs its streams may be in, and the largest single allocation
// while it is open. Only the file given is read: no other protocol, and no data reference of the
// container, so no playlist, script or box can point the reader elsewhere.
struct InputLimits {
    const char* formats;
    const char* forcedFormat; // nullptr: probed among `formats`
    std::size_t maxAllocation;
    // By ffmpeg's codec names. A file with a sound or picture stream in another is refused from
    // its header, before its streams are probed, and no other decoder is opened on it.
    const char* codecs;
};

// Videos as the app sends and receives them: MPEG-4 and QuickTime, and the WebM a browser camera
// records, in the codecs phones and browsers record and play. A few hundred bytes of a crafted
// box size would otherwise make the demuxer ask for hundreds of megabytes; no index, picture or
// video frame of a video a phone records nears 64 MiB.
inline constexpr InputLimits videoInput{"mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", nullptr, std::size_t{64} << 20,
                                        "h264,hevc,vp8,vp9,av1,mpeg4,aac,opus,mp3"};

// Silences the libraries' log once per process; every opening of outside media calls it.
void quietLibraries();
std::string errorText(int err);
// Throws VideoError with `what` and the library's text for `err`.
[[noreturn]] void fail(const std::string& what, int err);
// Throws VideoError when `err` is negative.
void check(int err, const char* what);

Frame makeFrame();
Packet makePacket();

// Opens a media file within the limits and reads its stream information (streams other than
// sound and pictures are left out of it); throws VideoError when it is none of the allowed
// containers, holds a stream in a codec not allowed, or cannot be read.
Input openInput(const std::filesystem::path& file, const InputLimits& limits);
// The first stream of the given kind (cover pictures are no video track); -1 when there is none.
int firstStream(const AVFormatContext* input, AVMediaType type);
// Whether a codec is one of a list of ffmpeg's codec names.
bool codecAllowed(AVCodecID codec, const char* codecs);
// A decoder opened for the stream, whose codec must be one of `codecs`; throws VideoError when
// it is not, or there is no decoder for it.
Codec openDecoder(const AVStream* stream, const char* codecs);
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
