// Decode, scale and re-encode with ffmpeg: H.264 through libx264 and AAC through the native
// encoder, muxed into MP4. The first video track's display matrix is carried over.
#include "platform/media/VideoExport.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/media/VideoFFmpeg.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::media {

namespace {

constexpr double mediumLongEdge = 480;
constexpr double mediumShortEdge = 360;

// Feeds one packet (nothing to flush) and hands every frame that comes out to `onFrame`.
// A damaged packet is skipped; whether anything decoded at all is judged at the end.
template <class F>
void decode(AVCodecContext* dec, const AVPacket* packet, AVFrame* frame, F&& onFrame) {
    int err = avcodec_send_packet(dec, packet);
    if (err == AVERROR_INVALIDDATA) return;
    if (err < 0 && err != AVERROR_EOF) ff::fail("cannot decode the source", err);
    for (;;) {
        err = avcodec_receive_frame(dec, frame);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        if (err == AVERROR_INVALIDDATA) continue;
        ff::check(err, "cannot decode the source");
        onFrame(frame);
        av_frame_unref(frame);
    }
}

struct VideoLane {
    int inIndex = -1;
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    ff::Codec dec;
    ff::Codec enc;
    ff::Sws sws;
    std::int64_t origin = 0;
    std::int64_t lastPts = AV_NOPTS_VALUE;
    std::int64_t pictures = 0;
};

struct AudioLane {
    int inIndex = -1;
    AVStream* out = nullptr;
    ff::Codec dec;
    ff::Codec enc;
    ff::Swr swr;
    ff::Fifo fifo;
    int frameSize = 1024;
    std::int64_t samplesOut = 0;
};

// ffmpeg creates its output 0666 less the umask; the export is private like every other file,
// so the file is made 0600 first and ffmpeg then truncates it, keeping the mode. A link in its
// place is refused rather than followed.
void createPrivateFile(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) ff::fail("cannot write the MP4", AVERROR(errno));
    const int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0) ff::fail("cannot write the MP4", AVERROR(err));
}

class Exporter {
public:
    Exporter(AVFormatContext* input, VideoExportPreset preset) : input_(input), preset_(preset) {}

    void run(const std::filesystem::path& file) {
        AVFormatContext* raw = nullptr;
        ff::check(avformat_alloc_output_context2(&raw, nullptr, "mp4", file.c_str()), "cannot create the MP4");
        output_.reset(raw);

        const int videoIndex = ff::firstStream(input_, AVMEDIA_TYPE_VIDEO);
        const int audioIndex = ff::firstStream(input_, AVMEDIA_TYPE_AUDIO);
        if (videoIndex < 0 && audioIndex < 0) throw VideoError("the file has no audio or video track");
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex)
                input_->streams[i]->discard = AVDISCARD_ALL;
        if (videoIndex >= 0) openVideo(videoIndex);
        if (audioIndex >= 0) openAudio(audioIndex);

        createPrivateFile(file);
        ff::check(avio_open(&output_->pb, file.c_str(), AVIO_FLAG_WRITE), "cannot write the MP4");
        ff::check(avformat_write_header(output_.get(), nullptr), "cannot write the MP4");

        auto packet = ff::makePacket();
        auto frame = ff::makeFrame();
        for (;;) {
            const int err = av_read_frame(input_, packet.get());
            if (err == AVERROR_EOF) break;
            ff::check(err, "cannot read the source");
            if (video_ && packet->stream_index == video_->inIndex)
                decode(video_->dec.get(), packet.get(), frame.get(), [this](AVFrame* f) { encodeVideo(f); });
            else if (audio_ && packet->stream_index == audio_->inIndex)
                decode(audio_->dec.get(), packet.get(), frame.get(), [this](AVFrame* f) { encodeAudio(f); });
            av_packet_unref(packet.get());
        }

        if (video_) {
            decode(video_->dec.get(), nullptr, frame.get(), [this](AVFrame* f) { encodeVideo(f); });
            if (video_->pictures == 0) throw VideoError("the video track has no decodable picture");
            ff::check(avcodec_send_frame(video_->enc.get(), nullptr), "cannot encode the video");
            drain(video_->enc.get(), video_->out);
        }
        if (audio_) {
            decode(audio_->dec.get(), nullptr, frame.get(), [this](AVFrame* f) { encodeAudio(f); });
            convertAudio(nullptr); // what the resampler still holds
            if (const int left = av_audio_fifo_size(audio_->fifo.get()); left > 0) sendAudio(left);
            ff::check(avcodec_send_frame(audio_->enc.get(), nullptr), "cannot encode the sound");
            drain(audio_->enc.get(), audio_->out);
        }
        ff::check(av_write_trailer(output_.get()), "cannot finish the MP4");
    }

private:
    void openVideo(int index) {
        VideoLane lane;
        lane.inIndex = index;
        lane.in = input_->streams[index];
        lane.dec = ff::openDecoder(lane.in);
        if (lane.dec->width <= 0 || lane.dec->height <= 0) throw VideoError("the video track has no picture size");
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) throw VideoError("no H.264 encoder");
        lane.enc.reset(avcodec_alloc_context3(codec));
        if (!lane.enc) throw std::bad_alloc();
        AVCodecContext* enc = lane.enc.get();
        const VideoSize size = VideoExportSession::targetSize(preset_, lane.dec->width, lane.dec->height);
        enc->width = static_cast<int>(size.width);
        enc->height = static_cast<int>(size.height);
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        enc->time_base = lane.in->time_base.num > 0 ? lane.in->time_base : AVRational{1, 90000};
        if (const AVRational rate = av_guess_frame_rate(input_, lane.in, nullptr); rate.num > 0) enc->framerate = rate;
        enc->sample_aspect_ratio = lane.dec->sample_aspect_ratio;
        enc->thread_count = 2; // the machine's background pool has two threads as well
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "crf", "26", 0);
        const int err = avcodec_open2(enc, codec, &options);
        av_dict_free(&options);
        ff::check(err, "cannot open the H.264 encoder");

        lane.out = newStream(enc);
        size_t matrixSize = 0;
        if (const auto* matrix = av_stream_get_side_data(lane.in, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
            std::uint8_t* copy = av_stream_new_side_data(lane.out, AV_PKT_DATA_DISPLAYMATRIX, matrixSize);
            if (!copy) throw std::bad_alloc();
            std::memcpy(copy, matrix, matrixSize);
        }
        if (input_->start_time != AV_NOPTS_VALUE)
            lane.origin = av_rescale_q(input_->start_time, AV_TIME_BASE_Q, enc->time_base);
        video_ = std::move(lane);
    }

    void openAudio(int index) {
        AudioLane lane;
        lane.inIndex = index;
        lane.dec = ff::openDecoder(input_->streams[index]);
        const int channels = lane.dec->ch_layout.nb_channels;
        if (channels <= 0 || lane.dec->sample_rate <= 0) throw VideoError("the audio track has no channels");
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) throw VideoError("no AAC encoder");
        lane.enc.reset(avcodec_alloc_context3(codec));
        if (!lane.enc) throw std::bad_alloc();
        AVCodecContext* enc = lane.enc.get();
        enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = 44100;
        for (const int* r = codec->supported_samplerates; r && *r; ++r)
            if (*r == lane.dec->sample_rate) enc->sample_rate = *r;
        av_channel_layout_default(&enc->ch_layout, channels >= 2 ? 2 : 1);
        enc->bit_rate = channels >= 2 ? 128000 : 64000;
        enc->time_base = {1, enc->sample_rate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ff::check(avcodec_open2(enc, codec, nullptr), "cannot open the AAC encoder");
        if (enc->frame_size > 0) lane.frameSize = enc->frame_size;
        lane.out = newStream(enc);

        AVChannelLayout inLayout{};
        if (lane.dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, channels);
        else
            ff::check(av_channel_layout_copy(&inLayout, &lane.dec->ch_layout), "cannot read the channel layout");
        SwrContext* swr = nullptr;
        const int err = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                            lane.dec->sample_fmt, lane.dec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        lane.swr.reset(swr);
        ff::check(err, "cannot convert the sound");
        ff::check(swr_init(lane.swr.get()), "cannot convert the sound");
        lane.fifo.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, lane.frameSize));
        if (!lane.fifo) throw std::bad_alloc();
        audio_ = std::move(lane);
    }

    AVStream* newStream(const AVCodecContext* enc) {
        AVStream* out = avformat_new_stream(output_.get(), nullptr);
        if (!out) throw std::bad_alloc();
        ff::check(avcodec_parameters_from_context(out->codecpar, enc), "cannot describe the track");
        out->time_base = enc->time_base;
        return out;
    }

    void encodeVideo(const AVFrame* picture) {
        VideoLane& v = *video_;
        AVCodecContext* enc = v.enc.get();
        v.sws.reset(sws_getCachedContext(v.sws.release(), picture->width, picture->height,
                                         static_cast<AVPixelFormat>(picture->format), enc->width, enc->height,
                                         enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!v.sws) throw VideoError("cannot scale the video");
        auto scaled = ff::makeFrame();
        scaled->format = enc->pix_fmt;
        scaled->width = enc->width;
        scaled->height = enc->height;
        ff::check(av_frame_get_buffer(scaled.get(), 0), "cannot scale the video");
        sws_scale(v.sws.get(), picture->data, picture->linesize, 0, picture->height, scaled->data, scaled->linesize);
        // The encoder needs rising timestamps; pictures without one follow the one before.
        std::int64_t pts = picture->best_effort_timestamp;
        pts = pts == AV_NOPTS_VALUE ? (v.lastPts == AV_NOPTS_VALUE ? 0 : v.lastPts + 1) : pts - v.origin;
        if (v.lastPts != AV_NOPTS_VALUE && pts <= v.lastPts) pts = v.lastPts + 1;
        v.lastPts = pts;
        scaled->pts = pts;
        ++v.pictures;
        ff::check(avcodec_send_frame(enc, scaled.get()), "cannot encode the video");
        drain(enc, v.out);
    }

    void encodeAudio(const AVFrame* sound) {
        convertAudio(sound);
        while (av_audio_fifo_size(audio_->fifo.get()) >= audio_->frameSize) sendAudio(audio_->frameSize);
    }

    // Resamples into the queue; nothing as input drains the resampler.
    void convertAudio(const AVFrame* sound) {
        AudioLane& a = *audio_;
        const int room = swr_get_out_samples(a.swr.get(), sound ? sound->nb_samples : 0);
        if (room <= 0) return;
        auto converted = audioFrame(room);
        const int got = swr_convert(a.swr.get(), converted->data, room,
                                    sound ? const_cast<const std::uint8_t**>(sound->extended_data) : nullptr,
                                    sound ? sound->nb_samples : 0);
        ff::check(got, "cannot convert the sound");
        if (got > 0 && av_audio_fifo_write(a.fifo.get(), reinterpret_cast<void**>(converted->data), got) < got)
            throw std::bad_alloc();
    }

    void sendAudio(int samples) {
        AudioLane& a = *audio_;
        auto frame = audioFrame(samples);
        if (av_audio_fifo_read(a.fifo.get(), reinterpret_cast<void**>(frame->data), samples) < samples)
            throw VideoError("cannot queue the sound");
        frame->pts = a.samplesOut;
        a.samplesOut += samples;
        ff::check(avcodec_send_frame(a.enc.get(), frame.get()), "cannot encode the sound");
        drain(a.enc.get(), a.out);
    }

    ff::Frame audioFrame(int samples) {
        const AVCodecContext* enc = audio_->enc.get();
        auto frame = ff::makeFrame();
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        frame->nb_samples = samples;
        ff::check(av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout), "cannot convert the sound");
        ff::check(av_frame_get_buffer(frame.get(), 0), "cannot convert the sound");
        return frame;
    }

    void drain(AVCodecContext* enc, AVStream* out) {
        auto packet = ff::makePacket();
        for (;;) {
            const int err = avcodec_receive_packet(enc, packet.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            ff::check(err, "cannot encode");
            // The H.264 encoder leaves durations out; without them the last picture would count for nothing.
            if (packet->duration == 0 && enc->codec_type == AVMEDIA_TYPE_VIDEO && enc->framerate.num > 0)
                packet->duration = av_rescale_q(1, av_inv_q(enc->framerate), enc->time_base);
            av_packet_rescale_ts(packet.get(), enc->time_base, out->time_base);
            packet->stream_index = out->index;
            ff::check(av_interleaved_write_frame(output_.get(), packet.get()), "cannot write the MP4");
        }
    }

    AVFormatContext* input_;
    VideoExportPreset preset_;
    ff::Output output_;
    std::optional<VideoLane> video_;
    std::optional<AudioLane> audio_;
};

} // namespace

struct VideoExportSession::Impl {
    VideoExportPreset preset;
    ff::Input input;
    bool used = false;
};

VideoExportSession::VideoExportSession(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoExportSession::~VideoExportSession() = default;

std::unique_ptr<VideoExportSession> VideoExportSession::create(const VideoAsset& asset, VideoExportPreset preset) {
    try {
        auto input = ff::openInput(asset.file());
        return std::unique_ptr<VideoExportSession>(
            new VideoExportSession(std::make_unique<Impl>(Impl{preset, std::move(input), false})));
    } catch (const VideoError&) {
        return nullptr;
    }
}

VideoExportOutcome VideoExportSession::exportMP4(const std::filesystem::path& outputFile) {
    if (impl_->used) return {VideoExportStatus::failed, "the session has exported already"};
    impl_->used = true;
    try {
        Exporter(impl_->input.get(), impl_->preset).run(outputFile);
        return {VideoExportStatus::completed, std::nullopt};
    } catch (const std::exception& e) {
        return {VideoExportStatus::failed, std::string(e.what())};
    }
}

VideoSize VideoExportSession::targetSize(VideoExportPreset, int width, int height) {
    const double w = std::max(width, 1), h = std::max(height, 1);
    double scale = 1;
    scale = std::min(scale, mediumLongEdge / std::max(w, h));
    scale = std::min(scale, mediumShortEdge / std::min(w, h));
    // 4:2:0 pictures need even sides.
    const auto even = [](double v) { return std::max(2.0, std::floor(v / 2) * 2); };
    return {even(w * scale), even(h * scale)};
}

} // namespace zuno::media
