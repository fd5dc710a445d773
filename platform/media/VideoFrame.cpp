/*
 * Decodes the first picture of a video file into a tightly packed RGBA image and can apply the
 * track's orientation to it. copyFirstVideoFrame picks a video stream and passes its decoder to
 * decodeFirstFrame, whose frame goes through toRgba and, on request, transformImage. Reading stops
 * as soon as one picture is out, so the rest of a long file stays untouched. A file without a
 * picture throws, while a transform other than a quarter turn or mirror returns the picture
 * unturned.
 */
#include "platform/media/VideoFrame.hpp"

#include <cmath>
#include <cstring>
#include <optional>

#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::media {

namespace {

// A decoder yields at most one frame here; EAGAIN means it wants more input.
bool receive(AVCodecContext* dec, AVFrame* frame) {
    int err = avcodec_receive_frame(dec, frame);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return false;
    ff::check(err, "cannot decode the video");
    return true;
}

// Asks for a picture after each packet read, since a decoder may need several packets before it
// gives its first.
ff::Frame decodeFirstFrame(AVFormatContext* input, int streamIndex, AVCodecContext* dec) {
    auto packet = ff::makePacket();
    auto frame = ff::makeFrame();
    for (;;) {
        int err = av_read_frame(input, packet.get());
        if (err == AVERROR_EOF) break;
        ff::check(err, "cannot read the video");
        if (packet->stream_index == streamIndex) {
            // A damaged packet is skipped; a later one may still decode.
            err = avcodec_send_packet(dec, packet.get());
            if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR(EAGAIN)) ff::fail("cannot decode the video", err);
        }
        // av_read_frame hands over a new reference on each call, so the packet is released here
        // whichever stream it belongs to.
        av_packet_unref(packet.get());
        if (receive(dec, frame.get())) return frame;
    }
    // The null packet starts draining: a codec that delays its output for reordering now releases
    // pictures it still holds, which a very short clip depends on.
    avcodec_send_packet(dec, nullptr);
    if (receive(dec, frame.get())) return frame;
    throw VideoError("the video track has no decodable picture");
}

Image toRgba(const AVFrame* frame) {
    if (frame->width <= 0 || frame->height <= 0) throw VideoError("the video picture is empty");
    // Source and target sizes are equal, so only the pixel format changes.
    ff::Sws sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                               frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) throw VideoError("cannot convert the video picture");
    Image image;
    image.width = frame->width;
    image.height = frame->height;
    image.rgba.resize(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height) * 4);
    std::uint8_t* dst[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {frame->width * 4, 0, 0, 0};
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) != frame->height)
        throw VideoError("cannot convert the video picture");
    return image;
}

// -1, 0 or 1 when the value is one of them within rounding noise of the fixed-point matrix.
std::optional<int> unitEntry(double v) {
    const double r = std::round(v);
    // 0.99999 becomes 1, while 0.7071 from a 45 degree turn and 2 from a scaling are rejected.
    if (std::fabs(v - r) > 1e-3 || r < -1 || r > 1) return std::nullopt;
    return static_cast<int>(r);
}

} // namespace

Image transformImage(const Image& image, const AffineTransform& t) {
    const auto a = unitEntry(t.a), b = unitEntry(t.b), c = unitEntry(t.c), d = unitEntry(t.d);
    if (!a || !b || !c || !d) return image;
    // Exactly one non-zero entry in each row and column: a quarter turn or mirror.
    if (std::abs(*a) + std::abs(*c) != 1 || std::abs(*b) + std::abs(*d) != 1 || std::abs(*a) + std::abs(*b) != 1)
        return image;
    if (*a == 1 && *d == 1) return image;
    const std::int64_t w = image.width, h = image.height;
    // For a=0, b=1, c=-1, d=0 and a 1920x1080 picture this gives 1080x1920: each output side takes
    // its length from the one input side that maps onto it.
    const std::int64_t outW = std::abs(*a * w + *c * h), outH = std::abs(*b * w + *d * h);
    // Shift so the turned picture starts at the origin: the least corner coordinate.
    const std::int64_t minX = std::min<std::int64_t>(0, *a * w) + std::min<std::int64_t>(0, *c * h);
    const std::int64_t minY = std::min<std::int64_t>(0, *b * w) + std::min<std::int64_t>(0, *d * h);
    Image out;
    out.width = static_cast<std::int32_t>(outW);
    out.height = static_cast<std::int32_t>(outH);
    out.rgba.resize(image.rgba.size());
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            // Pixel centres, doubled to stay in integers.
            const std::int64_t cx = 2 * x + 1, cy = 2 * y + 1;
            // With that same turn minX is -1080, so pixel (0, 0) has cx = cy = 1 and lands at ox =
            // (-1 + 2160 - 1) / 2 = 1079, oy = 0: the top left corner moves to the top right.
            // Working on corners instead of centres would put it at 1080, one past the row.
            const std::int64_t ox = (*a * cx + *c * cy - 2 * minX - 1) / 2;
            const std::int64_t oy = (*b * cx + *d * cy - 2 * minY - 1) / 2;
            std::memcpy(&out.rgba[static_cast<std::size_t>((oy * outW + ox) * 4)],
                        &image.rgba[static_cast<std::size_t>((y * w + x) * 4)], 4);
        }
    }
    return out;
}

Image copyFirstVideoFrame(const VideoAsset& asset, bool appliesPreferredTrackTransform) {
    auto input = ff::openInput(asset.file(), ff::videoInput);
    const int index = ff::firstStream(input.get(), AVMEDIA_TYPE_VIDEO);
    if (index < 0) throw VideoError("the file has no video track");
    const AVStream* stream = input->streams[index];
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (static_cast<int>(i) != index) input->streams[i]->discard = AVDISCARD_ALL;
    auto dec = ff::openDecoder(stream, ff::videoInput.codecs);
    auto frame = decodeFirstFrame(input.get(), index, dec.get());
    Image image = toRgba(frame.get());
    return appliesPreferredTrackTransform ? transformImage(image, ff::transformOf(stream)) : image;
}

} // namespace zuno::media
