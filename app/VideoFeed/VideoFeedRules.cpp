/*
 * Derives feed values from plain inputs without keeping any state: the window of live entries,
 * captions, feed entries and log text.
 */
#include "app/VideoFeed/VideoFeedRules.hpp"

#include <algorithm>

#include "platform/foundation/URL.hpp"

namespace zuno {

std::set<std::int64_t> livePlayerWindow(const std::vector<ShortVideo>& videos, long currentIndex) {
    // Signed on purpose: an empty list gives an upper bound of -1 and the loop does not run, where
    // an unsigned count would wrap.
    const long count = static_cast<long>(videos.size());
    const long lower = std::max(0L, currentIndex - 1);
    // With ten entries and index 5 the window is positions 4 to 7; with three entries and index 0
    // it is 0 to 2.
    const long upper = std::min(count - 1, currentIndex + 2);
    std::set<std::int64_t> ids;
    for (long i = lower; i <= upper; ++i) ids.insert(videos[static_cast<std::size_t>(i)].id);
    return ids;
}

std::string videoDescription(std::string_view playlistURL) {
    const auto url = URL::parse(playlistURL);
    if (!url) return "视频";
    // Trailing empty segments are popped, so a, b and an empty one give b.
    auto segments = url->pathSegments();
    while (!segments.empty() && segments.back().empty()) segments.pop_back();
    if (!segments.empty()) return segments.back();
    // A path of separators only is its root; no path has no component.
    return url->path.empty() ? std::string() : std::string("/");
}

// Fields not set here keep their defaults, so counts start at 0 and the entry is not liked.
ShortVideo shortVideo(const VideoFeedItem& item) {
    ShortVideo v;
    v.id = item.id;
    v.author = std::string(serverVideoAuthor);
    v.description = videoDescription(item.playlistURL);
    v.playlistURL = item.playlistURL;
    return v;
}

std::string keyDeniedLogLine(std::int64_t videoID) { return "video_id=" + std::to_string(videoID) + " failure_code=key_403"; }

} // namespace zuno
