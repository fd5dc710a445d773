// Decode, scale and re-encode with ffmpeg: H.264 through libx264 and AAC through the native
// encoder, muxed into MP4. The first video track's display matrix is carried over.
#include "platform/media/VideoExport.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/media/AacTrack.hpp"
#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::media {

namespace {

// Limits for the longer and the shorter side, whichever way round the picture lies.
constexpr double mediumLongEdge = 480;
constexpr double mediumShortEdge = 360;

struct VideoLane {
    int inIndex = -1;
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    ff::Codec dec;
    ff::Codec enc;
    ff::Sws sws;
    // The source's start time in the encoder's time base, taken off each picture's timestamp so
    // the output starts near zero.
    std::int64_t origin = 0;
    // The last timestamp given to the encoder; AV_NOPTS_VALUE until the first picture.
    std::int64_t lastPts = AV_NOPTS_VALUE;
    std::int64_t pictures = 0;
};

struct AudioLane {
    int inIndex = -1;
    ff::Codec dec;
    std::optional<ff::AacTrack> track;
};

// Carries one export from an open input to a finished MP4. run() opens a lane per chosen stream,
// then pushes packets through decoder, scaler and encoder into the shared muxer. An empty lane
// means the source has no such track.
class Exporter {
public:
    Exporter(AVFormatContext* input, VideoExportPreset preset) : input_(input), preset_(preset) {}

    void run(const std::filesystem::path& file) {
        AVFormatContext* raw = nullptr;
        ff::check(avformat_alloc_output_context2(&raw, nullptr, "mp4", file.c_str()), "cannot create the MP4");
        // Owned from here on, so a throw further down still closes the file and frees the context.
        output_.reset(raw);

        const int videoIndex = ff::firstStream(input_, AVMEDIA_TYPE_VIDEO);
        const int audioIndex = ff::firstStream(input_, AVMEDIA_TYPE_AUDIO);
        if (videoIndex < 0 && audioIndex < 0) throw VideoError("the file has no audio or video track");
        // Lets the demuxer drop packets of streams that nobody will decode.
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (static_cast<int>(i) != videoIndex && static_cast<int>(i) != audioIndex)
                input_->streams[i]->discard = AVDISCARD_ALL;
        if (videoIndex >= 0) openVideo(videoIndex);
        if (audioIndex >= 0) openAudio(audioIndex);

        ff::createPrivateFile(file, "cannot write the MP4");
        ff::check(avio_open(&output_->pb, file.c_str(), AVIO_FLAG_WRITE), "cannot write the MP4");
        // The header describes the streams, so the lanes must be open by now. Writing it may also
        // change a stream's time base, which is why drain() rescales every packet.
        ff::check(avformat_write_header(output_.get(), nullptr), "cannot write the MP4");

        auto packet = ff::makePacket();
        auto frame = ff::makeFrame();
        for (;;) {
            const int err = av_read_frame(input_, packet.get());
            if (err == AVERROR_EOF) break;
            ff::check(err, "cannot read the source");
            if (video_ && packet->stream_index == video_->inIndex)
                ff::decode(video_->dec.get(), packet.get(), frame.get(), [this](AVFrame* f) { encodeVideo(f); });
            else if (audio_ && packet->stream_index == audio_->inIndex)
                ff::decode(audio_->dec.get(), packet.get(), frame.get(), [this](AVFrame* f) { audio_->track->add(f); });
            // The packet is reused and av_read_frame does not release its old contents, so this
            // must run for packets of neither lane too.
            av_packet_unref(packet.get());
        }

        // Flushing goes downstream: the decoder gives up the pictures it held back, and only then
        // is the encoder told the end, since it takes no frames after that.
        if (video_) {
            ff::decode(video_->dec.get(), nullptr, frame.get(), [this](AVFrame* f) { encodeVideo(f); });
            // Damaged packets are skipped while decoding, so a track with nothing usable shows
            // only here.
            if (video_->pictures == 0) throw VideoError("the video track has no decodable picture");
            ff::check(avcodec_send_frame(video_->enc.get(), nullptr), "cannot encode the video");
            drain(video_->enc.get(), video_->out);
        }
        if (audio_) {
            ff::decode(audio_->dec.get(), nullptr, frame.get(), [this](AVFrame* f) { audio_->track->add(f); });
            audio_->track->finish();
        }
        // The trailer holds the index of an ordinary MP4, so it comes after the last packet of
        // both lanes.
        ff::check(av_write_trailer(output_.get()), "cannot finish the MP4");
    }

private:
    void openVideo(int index) {
        VideoLane lane;
        lane.inIndex = index;
        lane.in = input_->streams[index];
        lane.dec = ff::openDecoder(lane.in, ff::videoInput.codecs);
        if (lane.dec->width <= 0 || lane.dec->height <= 0) throw VideoError("the video track has no picture size");
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        // Without libx264 another H.264 encoder may serve.
        if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) throw VideoError("no H.264 encoder");
        lane.enc.reset(avcodec_alloc_context3(codec));
        if (!lane.enc) throw std::bad_alloc();
        AVCodecContext* enc = lane.enc.get();
        const VideoSize size = VideoExportSession::targetSize(preset_, lane.dec->width, lane.dec->height);
        enc->width = static_cast<int>(size.width);
        enc->height = static_cast<int>(size.height);
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        // Keeping the source's time base lets encodeVideo() pass decoded timestamps on without
        // rescaling.
        enc->time_base = lane.in->time_base.num > 0 ? lane.in->time_base : AVRational{1, 90000};
        // Left unset when no rate can be guessed; drain() then cannot fill in missing durations.
        if (const AVRational rate = av_guess_frame_rate(input_, lane.in, nullptr); rate.num > 0) enc->framerate = rate;
        enc->sample_aspect_ratio = lane.dec->sample_aspect_ratio;
        enc->thread_count = 2; // the machine's background pool has two threads as well
        // MP4 stores the codec's parameter sets in its header rather than in the packets. The flag
        // has to be set before the encoder opens.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "crf", "26", 0);
        const int err = avcodec_open2(enc, codec, &options);
        // Freed before the check, which may throw; avcodec_open2 leaves unrecognised options in
        // the dictionary.
        av_dict_free(&options);
        ff::check(err, "cannot open the H.264 encoder");

        // Comes after opening, because the encoder's extradata exists only then and is copied into
        // the stream.
        lane.out = newStream(enc);
        size_t matrixSize = 0;
        // The pixels stay as stored and the player does the turning, so the matrix must travel
        // along or the video would lie on its side.
        if (const auto* matrix = av_stream_get_side_data(lane.in, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
            std::uint8_t* copy = av_stream_new_side_data(lane.out, AV_PKT_DATA_DISPLAYMATRIX, matrixSize);
            if (!copy) throw std::bad_alloc();
            std::memcpy(copy, matrix, matrixSize);
        }
        // The start time is in microseconds: 1000000 becomes 90000 in a 1/90000 time base. It
        // belongs to the whole file, so a video track that begins later than the sound keeps its
        // delay.
        if (input_->start_time != AV_NOPTS_VALUE)
            lane.origin = av_rescale_q(input_->start_time, AV_TIME_BASE_Q, enc->time_base);
        video_ = std::move(lane);
    }

    void openAudio(int index) {
        AudioLane lane;
        lane.inIndex = index;
        lane.dec = ff::openDecoder(input_->streams[index], ff::videoInput.codecs);
        const AVCodecContext* dec = lane.dec.get();
        const int channels = dec->ch_layout.nb_channels;
        if (channels <= 0 || dec->sample_rate <= 0) throw VideoError("the audio track has no channels");
        // More than two channels come down to stereo at 128000 bits per second; mono gets 64000.
        ff::AacFormat format{.sampleRate = 44100, .channels = channels >= 2 ? 2 : 1, .bitRate = channels >= 2 ? 128000 : 64000};
        // The source's rate is kept when the encoder lists it, otherwise 44100 stands. The list
        // ends with a zero.
        if (const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC))
            for (const int* r = codec->supported_samplerates; r && *r; ++r)
                if (*r == dec->sample_rate) format.sampleRate = *r;
        lane.track.emplace(output_.get(), dec, format);
        // Moving the lane moves only the owning handle; the decoder stays at the address the track
        // was given.
        audio_ = std::move(lane);
    }

    AVStream* newStream(const AVCodecContext* enc) {
        AVStream* out = avformat_new_stream(output_.get(), nullptr);
        if (!out) throw std::bad_alloc();
        ff::check(avcodec_parameters_from_context(out->codecpar, enc), "cannot describe the track");
        out->time_base = enc->time_base;
        return out;
    }

    // Scales one decoded picture to the encoder's size and pixel format, gives it a rising
    // timestamp and writes whatever packets the encoder has ready.
    void encodeVideo(const AVFrame* picture) {
        VideoLane& v = *video_;
        AVCodecContext* enc = v.enc.get();
        // sws_getCachedContext either returns the old context or frees it and makes a new one,
        // hence release() first: the handle must not free it again. This also copes with a source
        // whose size or format changes midway.
        v.sws.reset(sws_getCachedContext(v.sws.release(), picture->width, picture->height,
                                         static_cast<AVPixelFormat>(picture->format), enc->width, enc->height,
                                         enc->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!v.sws) throw VideoError("cannot scale the video");
        // A new frame each time, since the encoder may still hold a reference to earlier ones.
        auto scaled = ff::makeFrame();
        scaled->format = enc->pix_fmt;
        scaled->width = enc->width;
        scaled->height = enc->height;
        ff::check(av_frame_get_buffer(scaled.get(), 0), "cannot scale the video");
        sws_scale(v.sws.get(), picture->data, picture->linesize, 0, picture->height, scaled->data, scaled->linesize);
        // The encoder needs rising timestamps; pictures without one follow the one before.
        std::int64_t pts = picture->best_effort_timestamp;
        // With origin 3000, timestamps 3000, 6000, 6000 and none become 0, 3000, 3001 and 3002. A
        // first picture without one gets 0.
        pts = pts == AV_NOPTS_VALUE ? (v.lastPts == AV_NOPTS_VALUE ? 0 : v.lastPts + 1) : pts - v.origin;
        if (v.lastPts != AV_NOPTS_VALUE && pts <= v.lastPts) pts = v.lastPts + 1;
        v.lastPts = pts;
        scaled->pts = pts;
        ++v.pictures;
        ff::check(avcodec_send_frame(enc, scaled.get()), "cannot encode the video");
        drain(enc, v.out);
    }

    // Takes packets until the encoder wants more input (EAGAIN) or, once flushed, has no more
    // (EOF).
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
            // The muxer orders packets of both tracks by decoding time. It takes over the packet's
            // reference and leaves it blank, ready for the next round.
            ff::check(av_interleaved_write_frame(output_.get(), packet.get()), "cannot write the MP4");
        }
    }

    // Borrowed from the session's Impl, which must outlive the run.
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
// Defined here because the unique_ptr needs the complete Impl to destroy it.
VideoExportSession::~VideoExportSession() = default;

std::unique_ptr<VideoExportSession> VideoExportSession::create(const VideoAsset& asset, VideoExportPreset preset) {
    try {
        auto input = ff::openInput(asset.file(), ff::videoInput);
        return std::unique_ptr<VideoExportSession>(
            new VideoExportSession(std::make_unique<Impl>(Impl{preset, std::move(input), false})));
    } catch (const VideoError&) {
        return nullptr;
    }
}

VideoExportOutcome VideoExportSession::exportMP4(const std::filesystem::path& outputFile) {
    if (impl_->used) return {VideoExportStatus::failed, "the session has exported already"};
    // Set before the attempt, so a failed run counts too: the input has been read forward and its
    // streams marked for discard.
    impl_->used = true;
    try {
        // The temporary Exporter is gone after this statement, so the output file is closed before
        // completion is reported.
        Exporter(impl_->input.get(), impl_->preset).run(outputFile);
        return {VideoExportStatus::completed, std::nullopt};
    } catch (const std::exception& e) {
        return {VideoExportStatus::failed, std::string(e.what())};
    }
}

// Takes the tighter of the two edge limits: 1920 by 1080 gives 0.25 and 0.33, so the result is 480
// by 270. Starting from a scale of 1 keeps small pictures as they are, apart from rounding down to
// even sides.
VideoSize VideoExportSession::targetSize(VideoExportPreset, int width, int height) {
    // At least 1, so the divisions below never meet a zero.
    const double w = std::max(width, 1), h = std::max(height, 1);
    double scale = 1;
    scale = std::min(scale, mediumLongEdge / std::max(w, h));
    scale = std::min(scale, mediumShortEdge / std::min(w, h));
    // 4:2:0 pictures need even sides.
    const auto even = [](double v) { return std::max(2.0, std::floor(v / 2) * 2); };
    return {even(w * scale), even(h * scale)};
}

} // namespace zuno::media
