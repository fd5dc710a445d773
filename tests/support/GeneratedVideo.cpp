/*
 * Encodes a still picture and a tone into an MP4 or WebM file, reads back what such a file holds,
 * and can blank its media data. Writing has a fixed order: tracks are added and the display matrix
 * attached, then come the header, the video, the audio and the trailer. Both tracks go through one
 * send function that encodes, rescales times and hands packets to the muxer. Inspection only
 * demuxes and counts packets, decoding no pictures, while blanking works on the raw MP4 bytes
 * without ffmpeg.
 */
#include "tests/support/GeneratedVideo.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace zuno::test {

namespace {

// Only negative values are errors, so calls that return a count or an index can be checked as
// well. The message joins the step and ffmpeg's own text, as in "generated video: open file: No
// such file or directory".
void checkAv(int err, const char* what) {
    if (err >= 0) return;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    throw std::runtime_error(std::string("generated video: ") + what + ": " + text);
}

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// Freeing the context does not close its file, so that comes first; `pb` is still null if setup
// failed before the file was opened.
struct OutputFree {
    void operator()(AVFormatContext* c) const {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// An empty `enc` marks a track that was not asked for. The stream belongs to the output context
// and must not be freed here.
struct Track {
    CodecPtr enc;
    AVStream* stream = nullptr;
};

// `configure` runs between allocation and opening, because the encoder's settings are fixed once
// it is open. Opening leaves in `options` the entries the encoder did not use, and the caller
// frees them.
Track addTrack(AVFormatContext* out, const AVCodec* codec, const std::function<void(AVCodecContext*)>& configure,
               AVDictionary** options) {
    if (!codec) throw std::runtime_error("generated video: encoder missing");
    Track t;
    t.enc.reset(avcodec_alloc_context3(codec));
    configure(t.enc.get());
    // MP4 among others keeps codec headers in the container, not in the packets, and the encoder
    // must know this before it opens.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) t.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    checkAv(avcodec_open2(t.enc.get(), codec, options), "open encoder");
    t.stream = avformat_new_stream(out, nullptr);
    checkAv(avcodec_parameters_from_context(t.stream->codecpar, t.enc.get()), "track parameters");
    // Only a request: the muxer may pick another time base when the header is written, which is
    // why `send` rescales each packet.
    t.stream->time_base = t.enc->time_base;
    return t;
}

// Sends one frame and writes every packet that is ready, which may be none or several. A null
// frame flushes the encoder and must be the track's last.
void send(AVFormatContext* out, Track& t, const AVFrame* frame) {
    checkAv(avcodec_send_frame(t.enc.get(), frame), "encode");
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    for (;;) {
        const int err = avcodec_receive_packet(t.enc.get(), packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        checkAv(err, "encode");
        // Set before the rescale, since the 1 counts encoder ticks; with a stream time base of
        // 1/12288, say, it becomes 512.
        if (packet->duration == 0 && t.enc->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1; // one 1/24 s picture
        av_packet_rescale_ts(packet.get(), t.enc->time_base, t.stream->time_base);
        packet->stream_index = t.stream->index;
        checkAv(av_interleaved_write_frame(out, packet.get()), "write");
    }
}

// Writes the 3×3 matrix that tells a player how to turn the picture; the pixels stay as they are.
// It must be attached before the header is written, as the muxer stores it with the track.
void setDisplayTurns(AVStream* stream, int quarterTurns) {
    static constexpr int turns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    // The double remainder brings negative turns into 0 to 3: −1 gives −1 + 4 = 3, one turn
    // anticlockwise.
    const auto& t = turns[((quarterTurns % 4) + 4) % 4];
    auto* m = reinterpret_cast<std::int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
    if (!m) throw std::bad_alloc();
    // The first two columns are 16.16 fixed point and the last is 2.30, so 1 is written as 1 << 16
    // or 1 << 30. One turn gives 0, 65536, 0, −65536, 0, 0, 0, 0, 1 << 30.
    const std::int32_t values[9] = {t[0] << 16, t[1] << 16, 0, t[2] << 16, t[3] << 16, 0, 0, 0, 1 << 30};
    std::memcpy(m, values, sizeof values);
}

// Draws the picture once in packed RGB and converts it anew for each frame, so all frames show the
// same image and differ only in pts. The marker is painted over the background, and a side of 0
// leaves it out.
void writeVideoFrames(AVFormatContext* out, Track& t, const GeneratedVideo& v) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(v.width * v.height * 3));
    for (int y = 0; y < v.height; ++y) {
        for (int x = 0; x < v.width; ++x) {
            const bool mark = x < v.markerSide && y < v.markerSide;
            std::memcpy(&rgb[static_cast<std::size_t>((y * v.width + x) * 3)], mark ? v.marker.data() : v.colour.data(), 3);
        }
    }
    SwsContext* sws = sws_getContext(v.width, v.height, AV_PIX_FMT_RGB24, v.width, v.height, AV_PIX_FMT_YUV420P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) throw std::runtime_error("generated video: scaler");
    for (int i = 0; i < v.frames; ++i) {
        // A new frame each time, because the encoder may keep references to earlier ones while it
        // looks ahead.
        FramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = v.width;
        frame->height = v.height;
        checkAv(av_frame_get_buffer(frame.get(), 0), "frame");
        const std::uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {v.width * 3};
        sws_scale(sws, src, srcStride, 0, v.height, frame->data, frame->linesize);
        // In encoder ticks of 1/24 s, so the picture's index is its time.
        frame->pts = i;
        send(out, t, frame.get());
    }
    sws_freeContext(sws);
    send(out, t, nullptr);
}

// Half a second however long the video is. At 44100 Hz that is 22050 samples: with frames of 1024,
// 21 full ones and a last one of 546, which is sent short, not padded.
void writeTone(AVFormatContext* out, Track& t) {
    const int rate = t.enc->sample_rate;
    const int total = rate / 2;
    const int step = t.enc->frame_size > 0 ? t.enc->frame_size : 1024;
    for (int start = 0; start < total; start += step) {
        FramePtr frame(av_frame_alloc());
        frame->format = t.enc->sample_fmt;
        frame->sample_rate = rate;
        frame->nb_samples = std::min(step, total - start);
        checkAv(av_channel_layout_copy(&frame->ch_layout, &t.enc->ch_layout), "layout");
        checkAv(av_frame_get_buffer(frame.get(), 0), "frame");
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < frame->nb_samples; ++i)
            samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * (start + i) / rate));
        frame->pts = start;
        send(out, t, frame.get());
    }
    send(out, t, nullptr);
}

} // namespace

void writeGeneratedVideo(const std::filesystem::path& file, const GeneratedVideo& v) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    checkAv(avformat_alloc_output_context2(&raw, nullptr, v.webm ? "webm" : "mp4", file.c_str()), "output");
    std::unique_ptr<AVFormatContext, OutputFree> out(raw);

    Track video, audio;
    // With no frames the track stays empty, and its null encoder skips the writing step below.
    if (v.frames > 0) {
        AVDictionary* options = nullptr;
        // These are x264's options. They are also offered to an encoder named by the caller for
        // MP4; one that does not know them leaves them in the dictionary, which is no error.
        if (!v.webm) {
            av_dict_set(&options, "preset", "ultrafast", 0);
            av_dict_set(&options, "crf", "4", 0);
        }
        const char* encoder = v.videoEncoder ? v.videoEncoder : v.webm ? "libvpx" : "libx264";
        video = addTrack(out.get(), avcodec_find_encoder_by_name(encoder), [&](AVCodecContext* c) {
            if (v.webm) c->bit_rate = 1'000'000;
            c->width = v.width;
            c->height = v.height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = {1, 24};
            c->framerate = {24, 1};
        }, &options);
        av_dict_free(&options);
        // Whole turns need no matrix, so 4 is written just like 0.
        if (v.quarterTurns % 4 != 0) setDisplayTurns(video.stream, v.quarterTurns);
    }
    if (v.audio) {
        // One channel of floats: planar or not, the samples lie the same way.
        const int rate = v.webm ? 48000 : 44100;
        // An encoder given by name still gets the sample format and rate chosen for the container,
        // and fails to open if it cannot take them.
        const AVCodec* encoder = v.audioEncoder ? avcodec_find_encoder_by_name(v.audioEncoder)
                                 : v.webm      ? avcodec_find_encoder_by_name("libopus")
                                               : avcodec_find_encoder(AV_CODEC_ID_AAC);
        audio = addTrack(out.get(), encoder,
                         [&](AVCodecContext* c) {
                             c->sample_fmt = v.webm ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
                             c->sample_rate = rate;
                             av_channel_layout_default(&c->ch_layout, 1);
                             c->bit_rate = 64000;
                             c->time_base = {1, rate};
                         },
                         nullptr);
    }
    // Opened only once the tracks are ready, so a missing or refused encoder leaves no file
    // behind. The header then fixes the set of streams, so no track can be added after it.
    checkAv(avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE), "open file");
    checkAv(avformat_write_header(out.get(), nullptr), "header");
    // The whole video is sent before any audio; the interleaved writer queues packets and puts
    // them in time order.
    if (video.enc) writeVideoFrames(out.get(), video, v);
    if (audio.enc) writeTone(out.get(), audio);
    // Writes out the packets still queued and, for MP4, the index without which the file would not
    // open.
    checkAv(av_write_trailer(out.get()), "trailer");
}

VideoFileFacts inspectVideoFile(const std::filesystem::path& file) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    checkAv(avformat_open_input(&raw, file.c_str(), nullptr, nullptr), "open");
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> in(raw, [](AVFormatContext* c) { avformat_close_input(&c); });
    checkAv(avformat_find_stream_info(in.get(), nullptr), "streams");
    VideoFileFacts facts;
    if (const AVDictionaryEntry* e = av_dict_get(in->metadata, "major_brand", nullptr, 0)) facts.brand = e->value;
    int videoIndex = -1;
    // Keeps the first stream of each kind; further video or audio streams leave the facts
    // unchanged.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* p = in->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = static_cast<int>(i);
            facts.videoCodec = avcodec_get_name(p->codec_id);
            facts.width = p->width;
            facts.height = p->height;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && facts.audioCodec.empty()) {
            facts.audioCodec = avcodec_get_name(p->codec_id);
        }
    }
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        // Without a video stream the index stays −1, which no packet carries, so the count stays
        // 0.
        facts.videoPackets += packet->stream_index == videoIndex;
        av_packet_unref(packet.get());
    }
    return facts;
}

// Walks the top-level boxes by their sizes until it meets the first "mdat": after boxes of 32 and
// 8 bytes, the next one starts at 40. Only this box is blanked.
void zeroMediaData(const std::filesystem::path& file) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Top-level boxes: a 32-bit big-endian size (header included) and a four-letter type.
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<std::uint8_t>(bytes[at + i]);
        // Sizes below 8 cannot cover the header. That includes MP4's special values 0 (to the end
        // of the file) and 1 (64-bit size), which are not followed; the search ends there and the
        // function throws.
        if (size < 8 || at + size > bytes.size()) break;
        if (std::memcmp(&bytes[at + 4], "mdat", 4) == 0) {
            // The size counts the 8 header bytes, so a box of 100 has 92 bytes zeroed and keeps
            // its size and type.
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), bytes.begin() + static_cast<std::ptrdiff_t>(at + size), 0);
            f.clear();
            f.seekp(0);
            // The length is unchanged, so each box and each offset in the index still points where
            // it did.
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return;
        }
        at += size;
    }
    // A file that could not be opened reads as empty and ends up here as well.
    throw std::runtime_error("generated video: no media data box");
}

} // namespace zuno::test
