#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/VideoFeed/VideoFeedModels.hpp"
#include "core/Network/Api/SocialRecords.hpp"

namespace zuno {

// The author every server entry shows: the feed call names none.
inline constexpr std::string_view serverVideoAuthor = "Zunora";

// The ids of the entries whose players stay live: one before the current entry, the current
// one and two after it, cut at the ends of the list. Empty when that run is empty.
std::set<std::int64_t> livePlayerWindow(const std::vector<ShortVideo>& videos, long currentIndex);

// The caption of a server entry: the last path component of its playlist address, or "视频"
// when the text is no address.
std::string videoDescription(std::string_view playlistURL);

// A server feed item as a feed entry.
ShortVideo shortVideo(const VideoFeedItem& item);

// The security log line of a refused playback key.
std::string keyDeniedLogLine(std::int64_t videoID);

} // namespace zuno
