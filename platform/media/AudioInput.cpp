/*
 * Presents a block of bytes in memory to FFmpeg as a seekable file and finds the first audio
 * stream in it. The constructor builds a custom I/O context around the read and seek callbacks,
 * which share one position, then opens a demuxer limited to the listed formats. Callers pull
 * packets through the demuxer and feed them to a decoder opened from the stream's parameters.
 */
#include "platform/media/AudioInput.hpp"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/avstring.h>
}

namespace zuno::media::ff {

namespace {

// What recording in a browser or on a device produces; other demuxers and decoders are never
// run on these outside bytes.
constexpr const char* allowedFormats = "matroska,webm,ogg,mov,mp4,m4a,wav";
constexpr const char* allowedCodecs = "opus,vorbis,aac,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_u8";
constexpr int ioBufferSize = 32 * 1024;

} // namespace

// The source lives on the heap because the callbacks receive its address for as long as the I/O
// context exists.
AudioInput::AudioInput(std::span<const std::uint8_t> bytes, bool readStreamInfo) : source_(std::make_unique<Source>(Source{bytes})) {
    quietLibraries();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (!buffer) throw std::bad_alloc();
    io_.reset(avio_alloc_context(buffer, ioBufferSize, 0, source_.get(), &AudioInput::read, nullptr, &AudioInput::seek));
    if (!io_) {
        // Until the I/O context exists nothing else owns the buffer, so it is freed by hand here.
        av_free(buffer);
        throw std::bad_alloc();
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw std::bad_alloc();
    raw->pb = io_.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->format_whitelist = av_strdup(allowedFormats);
    raw->codec_whitelist = av_strdup(allowedCodecs);
    // On failure the library frees the context, never the reader given to it.
    if (int err = avformat_open_input(&raw, nullptr, nullptr, nullptr); err < 0) fail("cannot read the recording", err);
    // Ownership is taken only after a successful open; earlier, the library would free the same
    // context on failure.
    input_.reset(raw);
    if (readStreamInfo) check(avformat_find_stream_info(raw, nullptr), "cannot read the recording's streams");
    index_ = firstStream(raw, AVMEDIA_TYPE_AUDIO);
    if (index_ < 0) throw VideoError("the recording has no sound");
    const AVCodecParameters* par = raw->streams[index_]->codecpar;
    // A header may leave rate or channels at zero, most likely when probing was not asked for.
    if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) throw VideoError("the recording's sound is not described");
}

// Freeing an AVIOContext does not free its buffer, so the buffer goes first.
void AudioInput::IoDeleter::operator()(AVIOContext* io) const {
    // The library may have replaced the buffer it was given; it is the context's own now.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

Codec AudioInput::openDecoder() const { return ff::openDecoder(stream(), allowedCodecs); }

// Copies what is left, up to the requested size: at position 98304 of 100000 bytes, a request for
// 32768 returns 1696. The end is reported as AVERROR_EOF, not as 0.
int AudioInput::read(void* opaque, std::uint8_t* buffer, int size) {
    auto* s = static_cast<Source*>(opaque);
    const auto total = static_cast<std::int64_t>(s->bytes.size());
    const std::int64_t n = std::min<std::int64_t>(size, total - s->position);
    if (n <= 0) return AVERROR_EOF;
    std::memcpy(buffer, s->bytes.data() + s->position, static_cast<std::size_t>(n));
    s->position += n;
    return static_cast<int>(n);
}

std::int64_t AudioInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* s = static_cast<Source*>(opaque);
    const auto total = static_cast<std::int64_t>(s->bytes.size());
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
    // A size query answers without moving the position.
    case AVSEEK_SIZE: return total;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = s->position + offset; break;
    case SEEK_END: to = total + offset; break;
    default: return AVERROR(EINVAL);
    }
    // Seeking exactly to the end is allowed; the next read then reports the end of the file.
    if (to < 0 || to > total) return AVERROR(EINVAL);
    s->position = to;
    return to;
}

} // namespace zuno::media::ff
