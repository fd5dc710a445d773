#pragma once
#include <memory>

#include "app/VideoFeed/VideoFeedModels.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

class VideoFeedStore;

struct VideoPageOptions {
    // How long a press is held before it plays at double speed.
    double longPressSeconds = 0.2;
};

// One full-screen page of the feed: author, caption, a fixed progress bar and the action
// column over the page's copy of its entry. A double tap or the heart likes the store's
// current entry; a held press plays at double speed until it lets go; the locked notice lies
// over every page while the current entry's key was refused. Share and music draw and take
// presses but do nothing. It reads the store's phase and nothing else of it.
ui::View VideoPage(const ShortVideo& video, const std::shared_ptr<VideoFeedStore>& store, VideoPageOptions options = {});

} // namespace zuno
