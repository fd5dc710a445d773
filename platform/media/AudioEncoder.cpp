// Recorded sound to AAC in MPEG-4 with ffmpeg: demux from memory, decode, resample, encode.
#include "platform/media/AudioEncoder.hpp"

#include <system_error>

#include "platform/media/AacTrack.hpp"
#include "platform/media/AudioInput.hpp"

namespace zuno::media {

namespace {

// Runs before encodeM4A enters its try block, so a refused setting leaves whatever is at the
// output path untouched.
void checkEncoding(const AacEncoding& encoding) {
    if (encoding.channels != 1 && encoding.channels != 2) throw AudioError("AAC clips have one or two channels");
    if (encoding.bitRate <= 0 || encoding.bitRate > 512000) throw AudioError("the bit rate is out of range");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw AudioError("no AAC encoder");
    // The encoder's rate list ends with a 0, which stops the loop; a rate matching no entry falls
    // through to the throw.
    for (const int* r = codec->supported_samplerates; r && *r; ++r)
        if (*r == encoding.sampleRate) return;
    throw AudioError("AAC has no sample rate " + std::to_string(encoding.sampleRate));
}

double encode(std::span<const std::uint8_t> recording, const std::filesystem::path& file, const AacEncoding& encoding) {
    ff::AudioInput input(recording, true);
    auto dec = input.openDecoder();

    // The .m4a flavour of MPEG-4, with its index first so a player can start before the end.
    AVFormatContext* raw = nullptr;
    const char* muxer = av_guess_format("ipod", nullptr, nullptr) ? "ipod" : "mp4";
    ff::check(avformat_alloc_output_context2(&raw, nullptr, muxer, file.c_str()), "cannot create the clip");
    ff::Output output(raw);
    // Adds the stream before the header is written, because the header has to describe it.
    ff::AacTrack track(output.get(), dec.get(),
                       {.sampleRate = encoding.sampleRate, .channels = encoding.channels, .bitRate = encoding.bitRate});
    // Must come before avio_open, which then opens a file that already exists and so keeps its
    // 0600 mode.
    ff::createPrivateFile(file, "cannot write the clip");
    ff::check(avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE), "cannot write the clip");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int err = avformat_write_header(output.get(), &options);
    // Freed before the result is checked, since a throw there would skip it.
    av_dict_free(&options);
    ff::check(err, "cannot write the clip");

    auto packet = ff::makePacket();
    auto frame = ff::makeFrame();
    std::int64_t frames = 0;
    const auto add = [&](AVFrame* f) {
        ++frames;
        track.add(f);
    };
    for (;;) {
        const int got = av_read_frame(input.format(), packet.get());
        // A recording cut short ends where its readable part ends.
        if (got < 0) break;
        if (packet->stream_index == input.streamIndex()) ff::decode(dec.get(), packet.get(), frame.get(), add);
        av_packet_unref(packet.get());
    }
    // A null packet marks the end of input, so the decoder gives up the frames it was still
    // holding back.
    ff::decode(dec.get(), nullptr, frame.get(), add);
    if (frames == 0) throw AudioError("the recording holds no decodable sound");
    // The encoder's last packets have to be in the file before the trailer, which writes the index
    // and, with faststart, moves it to the front.
    track.finish();
    ff::check(av_write_trailer(output.get()), "cannot finish the clip");
    // Counted at the track's rate, not the recording's: 66150 samples at 44100 make 1.5 seconds.
    return static_cast<double>(track.samples()) / encoding.sampleRate;
}

} // namespace

double encodeM4A(std::span<const std::uint8_t> recording, const std::filesystem::path& file, AacEncoding encoding) {
    checkEncoding(encoding);
    try {
        return encode(recording, file, encoding);
    } catch (const std::exception& e) {
        // By now encode has unwound and its Output is destroyed. A failed removal is ignored so
        // that the caller gets the first error; other exception types are rewrapped as AudioError.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        if (dynamic_cast<const AudioError*>(&e)) throw;
        throw AudioError(e.what());
    }
}

} // namespace zuno::media
