#include "platform/media/VideoFFmpeg.hpp"

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/mem.h>
}

namespace zuno::media::ff {

// Failures come back to callers as errors; the libraries' own chatter would only reach stderr.
void quietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

namespace {

std::mutex capsMutex;
std::multiset<std::size_t> heldCaps;

// The library's own limit when no cap is held.
constexpr std::size_t defaultMaxAllocation = INT_MAX;

} // namespace

AllocationCap::AllocationCap(std::size_t bytes) : bytes_(bytes) {
    std::lock_guard lock(capsMutex);
    heldCaps.insert(bytes_);
    av_max_alloc(*heldCaps.begin());
}

AllocationCap::~AllocationCap() {
    std::lock_guard lock(capsMutex);
    heldCaps.erase(heldCaps.find(bytes_));
    av_max_alloc(heldCaps.empty() ? defaultMaxAllocation : *heldCaps.begin());
}

void OutputDeleter::operator()(AVFormatContext* c) const {
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
}

std::string errorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

void fail(const std::string& what, int err) { throw VideoError(what + ": " + errorText(err)); }

void check(int err, const char* what) {
    if (err < 0) fail(what, err);
}

Frame makeFrame() {
    Frame f(av_frame_alloc());
    if (!f) throw std::bad_alloc();
    return f;
}

Packet makePacket() {
    Packet p(av_packet_alloc());
    if (!p) throw std::bad_alloc();
    return p;
}

bool codecAllowed(AVCodecID codec, const char* codecs) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec);
    return desc && av_match_list(desc->name, codecs, ',') > 0;
}

namespace {

// Every decoder of the codecs, by the names the libraries' codec allow-list takes (a decoder is
// named otherwise than its codec at times: "mp3float", "libdav1d").
std::string decodersOf(const char* codecs) {
    std::string names;
    void* at = nullptr;
    while (const AVCodec* c = av_codec_iterate(&at)) {
        if (!av_codec_is_decoder(c) || !codecAllowed(c->id, codecs)) continue;
        if (!names.empty()) names += ',';
        names += c->name;
    }
    return names;
}

// A cover picture is never decoded; subtitles and data are never read.
bool readStream(const AVStream* s) {
    const AVMediaType type = s->codecpar->codec_type;
    return (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

void refuseOffList(const AVStream* s, const char* codecs) {
    if (!codecAllowed(s->codecpar->codec_id, codecs))
        throw VideoError(std::string("a stream in a codec the app does not take: ") + avcodec_get_name(s->codecpar->codec_id));
}

} // namespace

Input openInput(const std::filesystem::path& file, const InputLimits& limits) {
    quietLibraries();
    const AVInputFormat* forced = nullptr;
    if (limits.forcedFormat && !(forced = av_find_input_format(limits.forcedFormat)))
        throw VideoError(std::string("no demuxer for ") + limits.forcedFormat);
    auto cap = std::make_unique<AllocationCap>(limits.maxAllocation);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", limits.formats, 0);
    // Probing the streams opens decoders too: only those of the allowed codecs.
    av_dict_set(&options, "codec_whitelist", decodersOf(limits.codecs).c_str(), 0);
    // A QuickTime file may name other files for its samples; only this one is read.
    av_dict_set(&options, "enable_drefs", "0", 0);
    AVFormatContext* raw = nullptr;
    // Named as a file outright: a path is never taken for another protocol's address.
    const std::string url = "file:" + file.string();
    const int err = avformat_open_input(&raw, url.c_str(), forced, &options);
    av_dict_free(&options);
    if (err < 0) fail("cannot open the video", err);
    Input input(raw, std::move(cap));
    // The containers taken name each stream's codec in their header. Probing the streams starts a
    // parser for every one of them, so a stream off the list is refused before, and one that is
    // never read gives the probe none of its packets.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* s = input->streams[i];
        if (readStream(s)) refuseOffList(s, limits.codecs);
        else s->discard = AVDISCARD_ALL;
    }
    check(avformat_find_stream_info(input.get(), nullptr), "cannot read the video's streams");
    // Probing may have named a stream's codec anew.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (readStream(input->streams[i])) refuseOffList(input->streams[i], limits.codecs);
    return input;
}

int firstStream(const AVFormatContext* input, AVMediaType type) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        if (s->codecpar->codec_type != type) continue;
        if (type == AVMEDIA_TYPE_VIDEO && (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        return static_cast<int>(i);
    }
    return -1;
}

Codec openDecoder(const AVStream* stream, const char* codecs) {
    refuseOffList(stream, codecs);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) throw VideoError(std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    Codec ctx(avcodec_alloc_context3(codec));
    if (!ctx) throw std::bad_alloc();
    check(avcodec_parameters_to_context(ctx.get(), stream->codecpar), "cannot set up the decoder");
    ctx->pkt_timebase = stream->time_base;
    check(avcodec_open2(ctx.get(), codec, nullptr), "cannot open the decoder");
    return ctx;
}

AffineTransform transformOf(const AVStream* stream) {
    size_t size = 0;
    const auto* raw = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!raw || size < 9 * sizeof(std::int32_t)) return {};
    std::int32_t m[9];
    std::memcpy(m, raw, sizeof m);
    // The linear and translation entries are 16.16 fixed point, laid out as the file's track matrix.
    const auto fixed = [](std::int32_t v) { return v / 65536.0; };
    return {fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
}

} // namespace zuno::media::ff
