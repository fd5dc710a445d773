/*
 * Keeps a vertically paged view in step with a position held by its caller. Each redraw first
 * prunes the page cache against the new list, then either installs the first page or reconciles
 * the page on screen with the caller's index. Gestures run the other way: they pick a target,
 * install its page and only then write the index back, so a redraw that finds both equal merely
 * refreshes the content.
 */
#include "app/VideoFeed/NativeVideoFeedPager.hpp"

#include <set>

#include "app/Conversation/Bubbles/MediaPagerGeometry.hpp"

namespace zuno {

using namespace ui;

namespace {

// Hosts one page's content; built again whenever the pager hands it a page.
class VideoHostingView : public Component {
public:
    // The controller is shared, not copied, so the view reads whichever entry the pager last wrote
    // into it.
    struct Input {
        std::shared_ptr<VideoHostingController> controller;
        std::function<View(const ShortVideo&)> page;
    };
    explicit VideoHostingView(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    View body() override {
        return in_.page(in_.controller->video).frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity});
    }

private:
    Input in_;
};

} // namespace

View NativeVideoFeedPager::make(Input input) {
    return child<NativeVideoFeedPager>([input] { return std::make_shared<NativeVideoFeedPager>(input); },
                                       [input](NativeVideoFeedPager& p) { p.configure(input); });
}

void NativeVideoFeedPager::reload() {
    std::set<std::int64_t> listed;
    for (const auto& v : in_.videos) listed.insert(v.id);
    // This drops only the cache's share. The pager holds its own share of the controller on
    // screen, which therefore outlives its removal here.
    std::erase_if(controllers_, [&](const auto& entry) { return !listed.count(entry.first); });
}

std::shared_ptr<VideoHostingController> NativeVideoFeedPager::controller(long index) {
    if (index < 0 || index >= static_cast<long>(in_.videos.size())) return nullptr;
    const ShortVideo& video = in_.videos[static_cast<std::size_t>(index)];
    // Keyed by entry id, not position: an entry that moved in the list keeps its controller and
    // gets the new index below. An unknown id inserts an empty slot, filled at once.
    auto& slot = controllers_[video.id];
    if (!slot) slot = std::make_shared<VideoHostingController>();
    slot->index = index;
    slot->video = video;
    ++slot->builds;
    return slot;
}

void NativeVideoFeedPager::refreshVisible() {
    if (!visible_) return;
    const long index = visible_->index;
    // A shortened list can leave the shown index past its end; the page then keeps the entry it
    // had.
    if (index < 0 || index >= static_cast<long>(in_.videos.size())) return;
    visible_->video = in_.videos[static_cast<std::size_t>(index)];
    ++visible_->builds;
}

void NativeVideoFeedPager::update() {
    const long wanted = in_.currentIndex.get();
    if (!visible_) {
        // Nothing installed yet (the index lay outside the list): the first valid index installs its page.
        visible_ = controller(wanted);
        return;
    }
    // A wanted index outside the list yields no controller, so the pager stays where it is and
    // falls through to the refresh.
    if (wanted != visible_->index) {
        if (auto target = controller(wanted)) {
            // The direction needs the old page's index, so it is worked out before that page is
            // replaced.
            lastTransition_ = visible_->index > wanted ? Direction::reverse : Direction::forward;
            visible_ = std::move(target);
            return;
        }
    }
    refreshVisible();
}

void NativeVideoFeedPager::turnTo(long index) {
    auto target = controller(index);
    if (!target) return;
    lastTransition_ = visible_ && visible_->index > index ? Direction::reverse : Direction::forward;
    visible_ = std::move(target);
    // Written after the new page is installed, so an update that reads this index back sees no
    // difference and does not turn again.
    in_.currentIndex.set(index);
}

void NativeVideoFeedPager::swipeEnded(double translationY) {
    dragOffset_ = 0.0;
    if (!visible_) return;
    const MediaPagerState pager{static_cast<int>(in_.videos.size()), static_cast<int>(visible_->index)};
    const int next = pager.indexAfterSwipe(translationY, in_.pageHeight);
    // An unchanged index turns no page; the offset cleared above is then the whole effect.
    if (next != visible_->index) withAnimation(Animation::easeInOut(0.3), [&] { turnTo(next); });
}

void NativeVideoFeedPager::wheelEnded(double scale) {
    // A step of 0 would divide by zero below, and a step of 1 or more would leave no neutral range
    // between the two thresholds.
    if (!visible_ || in_.wheelStep <= 0 || in_.wheelStep >= 1) return;
    // The wheel turned down (the page reads it as shrinking) moves on, turned up moves back.
    long next = visible_->index;
    // With a step of 0.85 the thresholds are 0.85 and about 1.18: a scale of 0.8 moves on, 1.2
    // moves back and 1.0 does nothing. Beyond either end of the list turnTo gets no controller and
    // keeps the page.
    if (scale <= in_.wheelStep) next += 1;
    else if (scale >= 1 / in_.wheelStep) next -= 1;
    if (next != visible_->index) withAnimation(Animation::easeInOut(0.3), [&] { turnTo(next); });
}

View NativeVideoFeedPager::body() {
    reload();
    if (!made_) {
        // The first build takes the index as it stands and leaves the last transition unset, as no
        // page was turned.
        made_ = true;
        visible_ = controller(in_.currentIndex.get());
    } else {
        update();
    }
    auto self = std::static_pointer_cast<NativeVideoFeedPager>(shared_from_this());
    View page = EmptyView();
    if (visible_) {
        VideoHostingView::Input input{visible_, in_.page};
        page = child<VideoHostingView>([input] { return std::make_shared<VideoHostingView>(input); },
                                       [input](VideoHostingView& v) { v.configure(input); })
                   .id("page-" + std::to_string(visible_->video.id))
                   .offset(0, *dragOffset_)
                   .transition(Transition::move(lastTransition_ == Direction::reverse ? Transition::Edge::top : Transition::Edge::bottom))
                   .animation(Animation::easeInOut(0.3));
    }
    return ZStack({ColorView(Color::black()), page})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .clipped()
        // Live: the page follows the finger, and a drag on it is never taken for a drag of
        // text the last swipe selected.
        .gesture(DragGesture{10, [self](const DragValue& v) { self->dragOffset_ = v.translationY; },
                             [self](const DragValue& v) { self->swipeEnded(v.translationY); }, false, true})
        .gesture(MagnifyGesture{{}, [self](double scale) { self->wheelEnded(scale); }})
        .accessibilityIdentifier("NativeVideoFeedPager");
}

} // namespace zuno
