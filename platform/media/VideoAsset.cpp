/*
 * Lists a video's picture tracks and reads its length through ffmpeg. Each load opens the file
 * anew and closes it on return, so calls share nothing but the path.
 */
#include "platform/media/VideoAsset.hpp"

#include <limits>

#include "platform/media/VideoFFmpeg.hpp"

namespace zuno::media {

// A quarter turn (a 0, b 1, c -1, d 0) makes 640 by 480 into -480 by 640.
VideoSize applyTransform(VideoSize size, const AffineTransform& t) {
    return {t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height};
}

std::vector<VideoTrack> VideoAsset::loadVideoTracks() const {
    auto input = ff::openInput(file_, ff::videoInput);
    std::vector<VideoTrack> tracks;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* s = input->streams[i];
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        // The index counts the skipped streams too.
        tracks.push_back({static_cast<int>(i),
                          {static_cast<double>(s->codecpar->width), static_cast<double>(s->codecpar->height)},
                          ff::transformOf(s)});
    }
    return tracks;
}

double VideoAsset::loadDurationSeconds() const {
    auto input = ff::openInput(file_, ff::videoInput);
    if (input->duration == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(input->duration) / AV_TIME_BASE;
}

} // namespace zuno::media
