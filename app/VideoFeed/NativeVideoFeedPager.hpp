#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/VideoFeed/VideoFeedModels.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// One page of the pager: the entry it was last built for, the position it stands at, and how
// often its content was built.
struct VideoHostingController {
    long index = 0;
    ShortVideo video;
    int builds = 0;
};

// The feed's full-screen pages, one entry each, paged vertically. The page on screen and the
// caller's index follow each other: a completed swipe (a drag let go past half a page, or the
// wheel) writes the new index into the binding, and an index the caller changes moves the pager
// there. Pages are cached by entry id; a reload drops those whose entry left the list. Each
// redraw builds only the page on screen again.
class NativeVideoFeedPager : public ui::Component {
public:
    enum class Direction { forward, reverse };

    struct Input {
        std::vector<ShortVideo> videos;
        ui::Binding<long> currentIndex;
        std::function<ui::View(const ShortVideo&)> page;
        double pageHeight = 844;
        // The wheel's magnification past which it turns a page (1 is no turn).
        double wheelStep = 0.85;
    };

    static ui::View make(Input input);

    explicit NativeVideoFeedPager(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    // What the pager holds, for its tests.
    const std::map<std::int64_t, std::shared_ptr<VideoHostingController>>& controllers() const { return controllers_; }
    std::shared_ptr<const VideoHostingController> visible() const { return visible_; }
    std::optional<Direction> lastTransition() const { return lastTransition_; }

    // The controller for a position, from the cache or made and cached; its content is built
    // anew either way. None outside the list.
    std::shared_ptr<VideoHostingController> controller(long index);

private:
    void reload();
    void update();
    void refreshVisible();
    void swipeEnded(double translationY);
    void wheelEnded(double scale);
    void turnTo(long index);

    Input in_;
    std::map<std::int64_t, std::shared_ptr<VideoHostingController>> controllers_;
    std::shared_ptr<VideoHostingController> visible_;
    bool made_ = false;
    std::optional<Direction> lastTransition_;
    ui::State<double> dragOffset_{0.0};
};

} // namespace zuno
