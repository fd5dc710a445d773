/*
 * Draws the page on show between its neighbours and turns taps, drags and pinches into changes of
 * a single page state. Each redraw takes the index from the binding, starts a new page state if
 * that index has changed, and lays it out for the current size. The gesture handlers then alter
 * the page state, the row's offset or the binding and ask for another redraw. A drag gets one
 * meaning (pan, paging or pull) and keeps it until it ends. Single taps wait in a task that body
 * attaches, so that a second tap can still call them off.
 */
#include "app/Conversation/Bubbles/NativeMediaPagePreview.hpp"

#include <cmath>

#include "platform/ui/Clock.hpp"

namespace zuno {

using namespace ui;

View NativeMediaPagePreview::make(Input input) {
    // A reused instance only has its input replaced, so its zoom, drag and tap state outlive a
    // redraw of the parent.
    return child<NativeMediaPagePreview>([input] { return std::make_shared<NativeMediaPagePreview>(input); },
                                         [input](NativeMediaPagePreview& p) { p.configure(input); });
}

namespace {
PointSize pictureSize(const NativeMediaPreviewItem& item) {
    return {static_cast<double>(item.image.size.width), static_cast<double>(item.image.size.height)};
}
} // namespace

View NativeMediaPagePreview::pageView(int index, double x) const {
    const auto& item = in_.items[static_cast<std::size_t>(index)];
    const bool current = index == shownIndex_;
    // The pages beside the one on show are drawn unzoomed, ready to slide in.
    ZoomablePageState beside;
    if (!current) beside.layout(size_, pictureSize(item));
    const ZoomablePageState& state = current ? page_ : beside;
    const auto& frame = state.imageFrame();
    const auto& offset = state.contentOffset();
    // Its size is its own upper bound too: a zoomed picture wider than the page is not squeezed
    // into it.
    View picture = ImageFromBytes(item.image.bytes)
                       .resizable()
                       .frame(FrameSpec{.width = frame.width, .height = frame.height, .maxWidth = frame.width, .maxHeight = frame.height})
                       .offset(frame.x - offset.x, frame.y - offset.y);
    if (current) picture = picture.accessibilityIdentifier("MediaPage-" + item.id);
    // The id comes from the item and not from its place in the row, so a page stays the same view
    // when the index moves and it becomes a neighbour.
    return ZStack(StackOptions{.alignment = Alignment::topLeading}, {ColorView(Color::black()).frame(size_.width, size_.height), picture})
        .frame(size_.width, size_.height, Alignment::topLeading)
        .clipped()
        .offset(x, state.pullTranslation())
        .opacity(state.alpha())
        .animation(Animation::easeOut(0.22))
        .accessibilityIdentifier("PreviewPage-" + item.id)
        .id("page-" + item.id);
}

View NativeMediaPagePreview::body() {
    const int count = static_cast<int>(in_.items.size());
    // The clamped index subscripts the items with no further check, so the list must hold at least
    // one item.
    const int index = MediaPagerState::clamped(in_.currentIndex.get(), count);
    const auto& item = in_.items[static_cast<std::size_t>(index)];
    // The index may change through a swipe or from outside through the binding; both end up here.
    // Since shownIndex_ starts at -1, the first draw also takes this branch. The reset must come
    // before the layout below, which fills in the new page state.
    if (index != shownIndex_) {
        page_ = ZoomablePageState{};
        shownIndex_ = index;
        dragMode_ = DragMode::none;
        follow_ = 0;
    }
    const auto window = windowSize();
    // Kept as a member because pageView, doubleTap and dragEnded measure against the same size.
    size_ = in_.pageSize.value_or(PointSize{window.width, window.height});
    page_.layout(size_, pictureSize(item));
    auto self = std::static_pointer_cast<NativeMediaPagePreview>(shared_from_this());

    // The page on show between its neighbours, the row moved by the finger of a swipe.
    std::vector<View> layers{ColorView(Color::black())};
    // With index 1 of 3 the pages sit at -step, 0 and +step, and a follow_ of -50 moves all three
    // 50 points to the left. At index 0 the loop starts at 0, so no page is drawn before the
    // first.
    const double step = size_.width + MediaPagerState::interPageSpacing;
    for (int i = std::max(index - 1, 0); i <= std::min(index + 1, count - 1); ++i) layers.push_back(pageView(i, (i - index) * step + follow_));
    // Added last and without follow_, so the bars lie over the pages and stay put while the row
    // moves.
    layers.push_back(in_.chrome);
    View pager = ZStack(StackOptions{.alignment = Alignment::topLeading}, layers)
                     .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
                     .clipped()
                     .ignoresSafeArea()
                     .onTapGestureAt([self](std::optional<TapLocation> at) { self->doubleTap(at); }, 2)
                     .onTapGesture([self] { self->singleTap(); })
                     .gesture(DragGesture{10, [self](const DragValue& v) { self->dragChanged(v); },
                                          [self](const DragValue& v) { self->dragEnded(v); }, false, true})
                     .gesture(MagnifyGesture{[self](double s) {
                                                 // The scale counts from the start of the pinch, so
                                                 // it multiplies the zoom at which the last one
                                                 // ended: a start of 2 and a scale of 1.5 ask for
                                                 // zoom 3.
                                                 self->page_.setZoom(self->pinchStart_ * s);
                                                 invalidate();
                                             },
                                             [self](double) { self->pinchStart_ = self->page_.zoomScale(); }})
                     .accessibilityIdentifier("NativeMediaPagePreview");
    // A single tap counts once the double-tap interval passed without a second tap.
    if (*tapPending_)
        pager = pager.task("tap-" + std::to_string(*tapGeneration_), [self]() -> Task<void> {
            co_await ui::sleep(self->in_.doubleTapInterval);
            // Read again after the wait, because a second tap may have cleared the flag in the
            // meantime.
            if (!*self->tapPending_) co_return;
            self->tapPending_ = false;
            if (self->in_.onSingleTap) self->in_.onSingleTap();
        });
    return pager;
}

void NativeMediaPagePreview::singleTap() {
    if (*tapPending_) {
        // A second tap inside the interval belongs to a double tap.
        tapPending_ = false;
        return;
    }
    // The generation is part of the task's name, so each first tap gets a wait of its own.
    tapGeneration_ = *tapGeneration_ + 1;
    tapPending_ = true;
}

void NativeMediaPagePreview::doubleTap(std::optional<TapLocation> at) {
    // Drops the waiting single tap, which would otherwise be reported as well.
    tapPending_ = false;
    // A tap that names no spot (from the keyboard, say) zooms around the middle of the page.
    const PagePoint spot = at ? PagePoint{at->x, at->y} : PagePoint{size_.width / 2, size_.height / 2};
    withAnimation(Animation::easeInOut(0.3), [&] { page_.doubleTap(spot); });
    // Without this, the next pinch would start from the zoom before the double tap and the picture
    // would jump.
    pinchStart_ = page_.zoomScale();
    invalidate();
}

void NativeMediaPagePreview::dragChanged(const DragValue& v) {
    // Decided once per drag, so a swipe that curves does not change its meaning halfway. A zoomed
    // page pans whatever the direction. Otherwise (30, 10) is paging, while (10, 30) is a pull if
    // the page allows it; if not, the next change is tried again.
    if (dragMode_ == DragMode::none) {
        lastX_ = lastY_ = 0;
        if (page_.isZoomed()) dragMode_ = DragMode::pan;
        else if (std::fabs(v.translationX) > std::fabs(v.translationY)) dragMode_ = DragMode::paging;
        else if (page_.pullMayBegin(v.translationX, v.translationY)) dragMode_ = DragMode::pull;
        else return;
    }
    switch (dragMode_) {
    // Translations count from the start of the drag, but pan takes steps: 30 followed by 42 pans
    // by 12. The pull and the paging take the whole translation.
    case DragMode::pan: page_.pan(v.translationX - lastX_, v.translationY - lastY_); break;
    case DragMode::pull: page_.pullChanged(v.translationX, v.translationY); break;
    case DragMode::paging:
        follow_ = MediaPagerState{static_cast<int>(in_.items.size()), shownIndex_}.followOffset(v.translationX);
        break;
    default: break;
    }
    lastX_ = v.translationX;
    lastY_ = v.translationY;
    invalidate();
}

void NativeMediaPagePreview::dragEnded(const DragValue& v) {
    // Taken and cleared first, so that the next drag chooses anew whichever way this method is
    // left.
    const DragMode mode = dragMode_;
    dragMode_ = DragMode::none;
    if (mode == DragMode::paging) {
        // The row settles on the next page or back on this one.
        MediaPagerState pager{static_cast<int>(in_.items.size()), shownIndex_};
        const int next = pager.indexAfterSwipe(v.translationX, size_.width);
        // The row's return to 0 and the new index belong to one animated change. shownIndex_ is
        // left alone here; body sees the difference and makes the new page state.
        withAnimation(Animation::easeInOut(0.3), [&] {
            follow_ = 0;
            if (next != shownIndex_) in_.currentIndex.set(next);
        });
    } else if (mode == DragMode::pull) {
        if (page_.pullEnded(v.translationX, v.translationY)) {
            if (in_.onDismiss) in_.onDismiss();
            return;
        }
    }
    invalidate();
}

} // namespace zuno
