#pragma once
// Internal to platform/media: the first audio stream of recorded bytes held in memory, read with
// the demuxers and decoders of what recorders write (WebM or Ogg with Opus or Vorbis, MPEG-4
// with AAC, WAV). Never include this from a public header.
#include <cstdint>
#include <memory>
#include <span>

#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::media::ff {

class AudioInput {
public:
    // Opens the bytes, which must outlive it. `readStreamInfo` also probes packets for what the
    // header leaves out; without it a header that says too little about the sound is refused.
    // Throws VideoError when they hold no audio stream these demuxers read.
    AudioInput(std::span<const std::uint8_t> bytes, bool readStreamInfo);
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    AVFormatContext* format() const { return input_.get(); }
    const AVStream* stream() const { return input_->streams[index_]; }
    int streamIndex() const { return index_; }

    // A decoder for the stream; throws VideoError for a codec recorders do not write.
    Codec openDecoder() const;

private:
    struct Source {
        std::span<const std::uint8_t> bytes;
        std::int64_t position = 0;
    };
    static int read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    struct IoDeleter {
        void operator()(AVIOContext* io) const;
    };

    std::unique_ptr<Source> source_;
    std::unique_ptr<AVIOContext, IoDeleter> io_; // outlives the demuxer reading from it
    Input input_;
    int index_ = -1;
};

} // namespace zuno::media::ff
