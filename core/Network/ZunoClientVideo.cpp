// The short-video feed.
#include "core/Binlog/BinlogCodec.hpp"
#include "core/Network/Api/ApiRecords.hpp"
#include "core/Network/Api/TypedCall.hpp"
#include "core/Network/Api/VideoFeedCodec.hpp"
#include "core/Network/ZunoClient.hpp"

namespace zuno {

// Cursor and limit go out as given, with no range check here. The result is paired with an integer
// from the same reply.
Task<std::pair<std::vector<VideoFeedItem>, std::int64_t>> ZunoClient::videoFeed(std::int64_t cursor, std::int32_t limit) {
    auto response = co_await api::typedCall(*this, "video", "feed", api::encodeVideoFeedReq(cursor, limit), "video.feed");
    co_return api::decodeVideoFeedResp(response.data);
}

// Returns no new count or state; a failure shows as an exception.
Task<void> ZunoClient::likeVideo(std::int64_t videoID) {
    co_await api::typedCall(*this, "video", "like", BinlogCodec::encodeInt64(videoID), "video.like");
}

} // namespace zuno
