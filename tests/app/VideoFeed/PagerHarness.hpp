#pragma once
// The pager over a store's entries, mounted the way the feed screen mounts it, without a server.
#include <memory>

#include "app/VideoFeed/NativeVideoFeedPager.hpp"
#include "app/VideoFeed/VideoFeedStore.hpp"
#include "app/VideoFeed/VideoPage.hpp"
#include "platform/ui/TestHost.hpp"

namespace zuno::video_test {

inline constexpr double pageHeight = 800;

struct PagerHarness : ui::Component {
    std::shared_ptr<VideoFeedStore> store;
    VideoPageOptions options{};
    explicit PagerHarness(std::shared_ptr<VideoFeedStore> s) : store(std::move(s)) {}
    ui::View body() override {
        auto s = store;
        ui::Binding<long> index([s] { return s->currentIndex.get(); }, [s](long i) { s->selectVideo(i); });
        auto o = options;
        return NativeVideoFeedPager::make(
            {s->videos.get(), index, [s, o](const ShortVideo& v) { return VideoPage(v, s, o); }, pageHeight});
    }
};

// The pager component the harness shows.
inline NativeVideoFeedPager& pagerIn(ui::TestHost& t) {
    auto owner = t.get(ui::Query::byId("NativeVideoFeedPager")).owner.lock();
    auto* pager = dynamic_cast<NativeVideoFeedPager*>(owner.get());
    if (!pager) throw std::runtime_error("no pager on screen");
    return *pager;
}

inline ui::Query page(std::int64_t id) { return ui::Query::byId("VideoPage-" + std::to_string(id)); }

} // namespace zuno::video_test
