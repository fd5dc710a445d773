/*
 * Makes a sine in memory, as Opus in WebM through the ffmpeg encoder and muxer or as WAV written
 * byte by byte, and measures an encoded file by decoding it. Both writers take their samples from
 * the same function, so the two forms carry the same signal. The WebM path sends frames to the
 * encoder, drains packets into the muxer, then flushes and writes the trailer before taking the
 * buffer. Inspection goes the other way: demux, decode, reduce to channel 0, then sum the squares.
 */
#include "tests/support/GeneratedAudio.hpp"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <stdexcept>

// The media layer's own owning handles over the ffmpeg libraries.
#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::test {

namespace {

using media::ff::check;

// `i` counts samples per channel. With a lead of 0.25 s at 48000 Hz, samples 0 to 11999 are zero.
// The phase runs from sample 0, not from the end of the silence, so the tone may begin partway
// through a cycle.
double toneAt(const GeneratedTone& tone, std::int64_t i) {
    if (static_cast<double>(i) < tone.silentLead * tone.sampleRate) return 0;
    return tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * static_cast<double>(i) / tone.sampleRate);
}

// Lowest byte first, keeping only the low `bytes` bytes: 44100 is 0xAC44, so two bytes come out as
// 44 AC.
void putLE(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> toneAsWebmOpus(const GeneratedTone& tone) {
    // This level is global to ffmpeg and stays set after the call.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
    if (!codec) throw std::runtime_error("generated audio: no Opus encoder");
    media::ff::Codec enc(avcodec_alloc_context3(codec));
    enc->sample_rate = tone.sampleRate;
    // Interleaved floats: the loop below writes all channels through data[0], which a planar
    // format would not allow.
    enc->sample_fmt = AV_SAMPLE_FMT_FLT;
    av_channel_layout_default(&enc->ch_layout, tone.channels);
    enc->bit_rate = 64000;
    // One tick per sample, so a frame's pts is simply the index of its first sample.
    enc->time_base = {1, tone.sampleRate};

    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, "webm", nullptr), "webm");
    // Covers a throw at any step: a buffer still open is closed and freed before the context. On
    // success `pb` has already been cleared and only the context is left to free.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> out(raw, [](AVFormatContext* c) {
        if (c->pb) {
            std::uint8_t* buf = nullptr;
            avio_close_dyn_buf(c->pb, &buf);
            av_free(buf);
        }
        avformat_free_context(c);
    });
    // Has to be set before the encoder opens, so that its header goes into the extradata that is
    // copied to the stream and written in the WebM header.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(enc.get(), codec, nullptr), "open encoder");
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    check(avcodec_parameters_from_context(stream->codecpar, enc.get()), "stream");
    stream->time_base = enc->time_base;
    // A dynamic buffer cannot seek back, as a recorder's stream cannot: no index, no length.
    check(avio_open_dyn_buf(&out->pb), "buffer");
    check(avformat_write_header(out.get(), nullptr), "header");

    auto packet = media::ff::makePacket();
    // Empties the encoder until it wants more input (EAGAIN) or, after the flush, has ended (EOF).
    // The muxer may have changed the stream's time base when writing the header, hence the
    // rescale: in milliseconds, pts 960 at 48000 Hz becomes 20. Writing takes over the packet's
    // data and leaves it blank, so one packet serves throughout.
    const auto drain = [&] {
        for (;;) {
            const int err = avcodec_receive_packet(enc.get(), packet.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            check(err, "encode");
            av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(out.get(), packet.get()), "write");
        }
    };
    // An encoder that takes any frame length reports 0; 960 samples are then used, 20 ms at 48000
    // Hz.
    const int frameSize = enc->frame_size > 0 ? enc->frame_size : 960;
    const auto total = static_cast<std::int64_t>(tone.seconds * tone.sampleRate);
    // Rounds up to whole frames: 0.125 s at 48000 Hz is 6000 samples, so with frames of 960 there
    // are seven, the last holding 240 samples of tone and 720 zeros.
    for (std::int64_t at = 0; at < total; at += frameSize) {
        // A new frame each round, because the encoder may still hold a reference to the one
        // before.
        auto frame = media::ff::makeFrame();
        frame->format = enc->sample_fmt;
        frame->sample_rate = enc->sample_rate;
        frame->nb_samples = frameSize; // the last frame is padded with silence
        check(av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout), "layout");
        check(av_frame_get_buffer(frame.get(), 0), "frame");
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < frameSize; ++i)
            for (int c = 0; c < tone.channels; ++c)
                samples[i * tone.channels + c] = at + i < total ? static_cast<float>(toneAt(tone, at + i)) : 0.0f;
        frame->pts = at;
        check(avcodec_send_frame(enc.get(), frame.get()), "encode");
        drain();
    }
    // A null frame ends the input; without it the packets the encoder still holds back would be
    // lost.
    check(avcodec_send_frame(enc.get(), nullptr), "flush");
    drain();
    check(av_write_trailer(out.get()), "trailer");
    std::uint8_t* buf = nullptr;
    // Taken after the trailer, so the buffer holds the whole file. It now belongs to this
    // function, and clearing `pb` keeps the deleter from closing it a second time.
    const int size = avio_close_dyn_buf(out->pb, &buf);
    out->pb = nullptr;
    std::vector<std::uint8_t> bytes(buf, buf + size);
    av_free(buf);
    return bytes;
}

// A 44-byte header followed by interleaved samples. The default tone, one second of mono at 48000
// Hz, has 96000 data bytes and makes a file of 96044.
std::vector<std::uint8_t> toneAsWav(const GeneratedTone& tone) {
    const auto frames = static_cast<std::uint32_t>(tone.seconds * tone.sampleRate);
    const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(tone.channels) * 2;
    std::vector<std::uint8_t> out;
    out.reserve(44 + std::size_t{dataBytes});
    const auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: 44 − 8 = 36 bytes of header, plus the
    // data.
    putLE(out, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, static_cast<std::uint32_t>(tone.channels), 2);
    putLE(out, static_cast<std::uint32_t>(tone.sampleRate), 4);
    // Bytes per second, then below it bytes per sample across all channels: 96000 and 2 for the
    // default tone.
    putLE(out, static_cast<std::uint32_t>(tone.sampleRate * tone.channels * 2), 4);
    putLE(out, static_cast<std::uint32_t>(tone.channels * 2), 2);
    putLE(out, 16, 2);
    tag("data");
    putLE(out, dataBytes, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Needs an amplitude of at most 1 to fit 16 bits; 0.5 peaks near 16384.
        const auto v = static_cast<std::int16_t>(std::lround(toneAt(tone, i) * 32767));
        for (int c = 0; c < tone.channels; ++c) putLE(out, static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

AudioFileFacts inspectAudioFile(const std::filesystem::path& file) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, file.c_str(), nullptr, nullptr), "open");
    media::ff::Input in(raw);
    check(avformat_find_stream_info(in.get(), nullptr), "streams");
    AudioFileFacts facts;
    facts.format = in->iformat->name;
    if (const AVDictionaryEntry* e = av_dict_get(in->metadata, "major_brand", nullptr, 0)) facts.brand = e->value;
    // A negative result means no audio stream, and the check stops on it before it is used as an
    // index.
    const int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    check(index, "no audio");
    const AVCodecParameters* par = in->streams[index]->codecpar;
    facts.codec = avcodec_get_name(par->codec_id);
    facts.sampleRate = par->sample_rate;
    facts.channels = par->ch_layout.nb_channels;

    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) throw std::runtime_error("generated audio: no decoder");
    media::ff::Codec dec(avcodec_alloc_context3(codec));
    check(avcodec_parameters_to_context(dec.get(), par), "decoder");
    check(avcodec_open2(dec.get(), codec, nullptr), "decoder");
    // Samples as doubles, interleaved, whatever the decoder gives.
    SwrContext* s = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    check(swr_alloc_set_opts2(&s, &mono, AV_SAMPLE_FMT_DBL, dec->sample_rate, &dec->ch_layout, dec->sample_fmt,
                              dec->sample_rate, 0, nullptr),
          "convert");
    media::ff::Swr swr(s);
    // Channel 0 alone: a mixing matrix that takes the first input channel only.
    std::vector<double> matrix(static_cast<std::size_t>(dec->ch_layout.nb_channels), 0.0);
    matrix[0] = 1;
    // Has to come before swr_init, which would otherwise build its own downmix and blend the
    // channels. For stereo the matrix is {1, 0}.
    check(swr_set_matrix(swr.get(), matrix.data(), 1), "matrix");
    check(swr_init(swr.get()), "convert");

    auto packet = media::ff::makePacket();
    auto frame = media::ff::makeFrame();
    std::int64_t samples = 0;
    double sum = 0;
    // Takes every frame the decoder has ready. Input and output rates are equal, so conversion
    // yields one value per sample and the sum and the count stay in step.
    const auto receive = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            std::vector<double> mixed(static_cast<std::size_t>(frame->nb_samples));
            auto* outp = reinterpret_cast<std::uint8_t*>(mixed.data());
            const int got = swr_convert(swr.get(), &outp, frame->nb_samples,
                                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            check(got, "convert");
            for (int i = 0; i < got; ++i) sum += mixed[static_cast<std::size_t>(i)] * mixed[static_cast<std::size_t>(i)];
            samples += frame->nb_samples;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        // A packet the decoder refuses is passed over, so damage shows as a shorter decoded length
        // rather than as an exception.
        if (packet->stream_index == index && avcodec_send_packet(dec.get(), packet.get()) >= 0) receive();
        av_packet_unref(packet.get());
    }
    // Ends the input so that frames the decoder was holding back are counted too.
    avcodec_send_packet(dec.get(), nullptr);
    receive();
    facts.decodedSeconds = static_cast<double>(samples) / dec->sample_rate;
    // A full-length sine of amplitude 0.5 gives about 0.5² / 2 = 0.125, and half that if it is
    // silent for half the time. A file that decodes to nothing gives 0.
    facts.meanSquare = samples > 0 ? sum / static_cast<double>(samples) : 0;
    return facts;
}

} // namespace zuno::test
