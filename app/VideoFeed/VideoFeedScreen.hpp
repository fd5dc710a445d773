#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/VideoFeed/VideoPage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class VideoFeedStore;

// The short-video tab: owns the feed's store, hands it the session's client on every
// appearance and loads the first page on the first one; shows the pager over the entries, or
// the empty view while there are none; presents the comment sheet while the store asks for it.
class VideoFeedScreen : public ui::Component {
public:
    struct Options {
        VideoPageOptions page{};
        // The height a swipe is measured against; none is the window's.
        std::optional<double> pageHeight;
    };

    VideoFeedScreen();
    explicit VideoFeedScreen(Options options);
    ui::View body() override;

    const std::shared_ptr<VideoFeedStore>& store() const { return store_; }

private:
    void appeared();

    Options options_;
    std::shared_ptr<VideoFeedStore> store_;
    bool hasLoaded_ = false;
};

// The feed's view while it has no entries: a spinner while loading, else the feed's symbol;
// the title; the error when there is one, else the hint; two decorative chips.
ui::View VideoDiscoveryEmptyView(const std::optional<std::string>& error, bool isLoading);

} // namespace zuno
