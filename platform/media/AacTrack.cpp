/*
 * Encodes sound as AAC into one track of an output container. Each frame passed to add is
 * resampled to the encoder's format, queued, cut into frames of the encoder's size, encoded and
 * written as packets. finish then empties each stage in the same order. The output's header must
 * be written between construction, which adds the stream, and the first packet.
 */
#include "platform/media/AacTrack.hpp"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::media::ff {

AacTrack::AacTrack(AVFormatContext* output, const AVCodecContext* source, AacFormat format) : output_(output) {
    const int channels = source->ch_layout.nb_channels;
    if (channels <= 0 || source->sample_rate <= 0) throw VideoError("the audio track has no channels");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw VideoError("no AAC encoder");
    enc_.reset(avcodec_alloc_context3(codec));
    if (!enc_) throw std::bad_alloc();
    AVCodecContext* enc = enc_.get();
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = format.sampleRate;
    av_channel_layout_default(&enc->ch_layout, format.channels);
    enc->bit_rate = format.bitRate;
    // One tick is one sample, so a count of samples serves as a timestamp.
    enc->time_base = {1, enc->sample_rate};
    // Such containers keep the codec's setup in their header instead of the packets. The flag only
    // works when set before the encoder is opened.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc, codec, nullptr), "cannot open the AAC encoder");
    // Known only once the encoder is open; 0 means that it takes frames of any size.
    if (enc->frame_size > 0) frameSize_ = enc->frame_size;

    stream_ = avformat_new_stream(output_, nullptr);
    if (!stream_) throw std::bad_alloc();
    check(avcodec_parameters_from_context(stream_->codecpar, enc), "cannot describe the track");
    stream_->time_base = enc->time_base;

    AVChannelLayout inLayout{};
    // An unspecified layout has a channel count but no positions, so the default for that count is
    // taken: stereo for 2.
    if (source->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, channels);
    else
        check(av_channel_layout_copy(&inLayout, &source->ch_layout), "cannot read the channel layout");
    SwrContext* swr = nullptr;
    const int err = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout,
                                        source->sample_fmt, source->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    // swr_ takes ownership and the layout is freed before `err` is checked, so a throw leaks
    // neither.
    swr_.reset(swr);
    check(err, "cannot convert the sound");
    check(swr_init(swr_.get()), "cannot convert the sound");
    // The size is only a start: the queue grows when more is written.
    fifo_.reset(av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, frameSize_));
    if (!fifo_) throw std::bad_alloc();
}

// Source frames need not match the encoder's size. With a frameSize_ of 1024, 600 queued samples
// and 1000 new ones make 1600: one frame goes out and 576 wait.
void AacTrack::add(const AVFrame* sound) {
    convert(sound);
    while (av_audio_fifo_size(fifo_.get()) >= frameSize_) send(frameSize_);
}

void AacTrack::finish() {
    convert(nullptr); // what the resampler still holds
    if (const int left = av_audio_fifo_size(fifo_.get()); left > 0) send(left);
    // A null frame tells the encoder that the input has ended. It accepts no frames afterwards, so
    // add must not follow finish.
    check(avcodec_send_frame(enc_.get(), nullptr), "cannot encode the sound");
    drain();
}

// Resamples into the queue; nothing as input drains the resampler.
void AacTrack::convert(const AVFrame* sound) {
    // An upper bound that includes samples held back earlier; `got` is the real number.
    const int room = swr_get_out_samples(swr_.get(), sound ? sound->nb_samples : 0);
    if (room <= 0) return;
    auto converted = frame(room);
    const int got = swr_convert(swr_.get(), converted->data, room,
                                sound ? const_cast<const std::uint8_t**>(sound->extended_data) : nullptr,
                                sound ? sound->nb_samples : 0);
    check(got, "cannot convert the sound");
    if (got > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), got) < got)
        throw std::bad_alloc();
}

void AacTrack::send(int samples) {
    auto out = frame(samples);
    if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(out->data), samples) < samples)
        throw VideoError("cannot queue the sound");
    // The position of the frame's first sample: 0, 1024, 2048 for frames of 1024.
    out->pts = samplesOut_;
    samplesOut_ += samples;
    check(avcodec_send_frame(enc_.get(), out.get()), "cannot encode the sound");
    drain();
}

Frame AacTrack::frame(int samples) const {
    const AVCodecContext* enc = enc_.get();
    auto f = makeFrame();
    f->format = enc->sample_fmt;
    f->sample_rate = enc->sample_rate;
    f->nb_samples = samples;
    check(av_channel_layout_copy(&f->ch_layout, &enc->ch_layout), "cannot convert the sound");
    // The buffer is sized from the format, layout and sample count, so these must be set first.
    check(av_frame_get_buffer(f.get(), 0), "cannot convert the sound");
    return f;
}

void AacTrack::drain() {
    auto packet = makePacket();
    for (;;) {
        const int err = avcodec_receive_packet(enc_.get(), packet.get());
        // Neither is a failure: EAGAIN means the encoder needs more input, EOF that it is fully
        // flushed.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
        check(err, "cannot encode the sound");
        // The muxer may have chosen another time base for the stream when writing the header.
        av_packet_rescale_ts(packet.get(), enc_->time_base, stream_->time_base);
        packet->stream_index = stream_->index;
        // Takes over the packet's data and leaves it blank, so the same packet serves the next
        // round.
        check(av_interleaved_write_frame(output_, packet.get()), "cannot write the sound");
    }
}

void createPrivateFile(const std::filesystem::path& file, const char* what) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(what, AVERROR(errno));
    // The mode given to open applies only to a file it creates; this sets it on an existing one
    // too. errno is kept at once because close may change it.
    const int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0) fail(what, AVERROR(err));
}

} // namespace zuno::media::ff
