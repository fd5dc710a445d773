#pragma once
// A scripted stand-in for the feed's two server calls, for the store's table tests.
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <boost/asio/redirect_error.hpp>

#include "app/VideoFeed/VideoFeedStore.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/async/MainExecutor.hpp"

namespace zuno::video_test {

class FakeFeedService final : public VideoFeedService {
public:
    std::deque<VideoFeedPage> pages;  // answered in turn; an empty page when none is left
    bool failFeed = false;
    bool refuseLikes = false;
    // While set, a like waits until open() before it answers.
    std::shared_ptr<asio::steady_timer> likeGate;
    std::vector<std::pair<std::int64_t, std::int32_t>> feedCalls;
    std::vector<std::int64_t> likes;
    std::function<void()> onFeedCall;  // hears each feed request as it goes out

    void holdLikes() {
        likeGate = std::make_shared<asio::steady_timer>(mainExecutor());
        likeGate->expires_at(asio::steady_timer::time_point::max());
    }
    void open() {
        if (likeGate) likeGate->cancel();
    }

    Task<VideoFeedPage> videoFeed(std::int64_t cursor, std::int32_t limit) override {
        feedCalls.emplace_back(cursor, limit);
        if (onFeedCall) onFeedCall();
        if (failFeed) throw ZunoError::server(503, "feed.unavailable");
        if (pages.empty()) co_return VideoFeedPage{};
        auto page = pages.front();
        pages.pop_front();
        co_return page;
    }

    Task<void> likeVideo(std::int64_t videoID) override {
        likes.push_back(videoID);
        if (auto gate = likeGate) {
            boost::system::error_code ec;
            co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        if (refuseLikes) throw ZunoError::server(404, "video.notFound");
    }
};

// A page of server items with these ids, each at its own address.
inline VideoFeedPage feedPage(std::initializer_list<std::int64_t> ids, std::int64_t next) {
    VideoFeedPage page;
    for (auto id : ids) page.first.push_back({id, "https://cdn.example.test/clips/v" + std::to_string(id) + ".m3u8"});
    page.second = next;
    return page;
}

inline ShortVideo entry(std::int64_t id, bool forceKey403 = false) {
    return ShortVideo{id, "a", "d", "", std::nullopt, 0, 0, forceKey403, false};
}

inline std::vector<ShortVideo> entries(int count) {
    std::vector<ShortVideo> list;
    for (int i = 0; i < count; ++i) list.push_back(entry(100 + i));
    return list;
}

} // namespace zuno::video_test
