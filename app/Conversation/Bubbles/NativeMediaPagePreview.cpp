#include "app/Conversation/Bubbles/NativeMediaPagePreview.hpp"

#include <cmath>

#include "platform/ui/Clock.hpp"

namespace zuno {

using namespace ui;

View NativeMediaPagePreview::make(Input input) {
    return child<NativeMediaPagePreview>([input] { return std::make_shared<NativeMediaPagePreview>(input); },
                                         [input](NativeMediaPagePreview& p) { p.configure(input); });
}

View NativeMediaPagePreview::body() {
    const int count = static_cast<int>(in_.items.size());
    const int index = MediaPagerState::clamped(in_.currentIndex.get(), count);
    const auto& item = in_.items[static_cast<std::size_t>(index)];
    if (index != shownIndex_) {
        page_ = ZoomablePageState{};
        shownIndex_ = index;
        dragMode_ = DragMode::none;
    }
    page_.layout(in_.pageSize, {static_cast<double>(item.image.size.width), static_cast<double>(item.image.size.height)});
    const auto& frame = page_.imageFrame();
    const auto& offset = page_.contentOffset();
    auto self = std::static_pointer_cast<NativeMediaPagePreview>(shared_from_this());

    View picture = ImageFromBytes(item.image.bytes)
                       .resizable()
                       .frame(frame.width, frame.height)
                       .offset(frame.x - offset.x, frame.y - offset.y)
                       .accessibilityIdentifier("MediaPage-" + item.id);
    View pageView = ZStack(StackOptions{.alignment = Alignment::topLeading},
                           {ColorView(Color::black()).frame(in_.pageSize.width, in_.pageSize.height), picture})
                        .frame(in_.pageSize.width, in_.pageSize.height, Alignment::topLeading)
                        .clipped()
                        .offset(0, page_.pullTranslation())
                        .opacity(page_.alpha())
                        .animation(Animation::easeOut(0.22));
    View pager = ZStack({ColorView(Color::black()), pageView.id("page-" + item.id), in_.chrome})
                     .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                     .ignoresSafeArea()
                     .onTapGesture([self] { self->doubleTap(); }, 2)
                     .onTapGesture([self] { self->singleTap(); })
                     .gesture(DragGesture{10, [self](const DragValue& v) { self->dragChanged(v); },
                                          [self](const DragValue& v) { self->dragEnded(v); }})
                     .gesture(MagnifyGesture{[self](double s) {
                                                 self->page_.setZoom(self->pinchStart_ * s);
                                                 invalidate();
                                             },
                                             [self](double) { self->pinchStart_ = self->page_.zoomScale(); }})
                     .accessibilityIdentifier("NativeMediaPagePreview");
    // A single tap counts once the double-tap interval passed without a second tap.
    if (*tapPending_)
        pager = pager.task("tap-" + std::to_string(*tapGeneration_), [self]() -> Task<void> {
            co_await ui::sleep(self->in_.doubleTapInterval);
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
    tapGeneration_ = *tapGeneration_ + 1;
    tapPending_ = true;
}

void NativeMediaPagePreview::doubleTap() {
    tapPending_ = false;
    const auto& f = page_.imageFrame();
    const auto& o = page_.contentOffset();
    const double z = page_.zoomScale();
    // The spot under the middle of the page, in unzoomed picture coordinates.
    PagePoint spot{(o.x + in_.pageSize.width / 2 - f.x) / z, (o.y + in_.pageSize.height / 2 - f.y) / z};
    withAnimation(Animation::easeInOut(0.3), [&] { page_.doubleTap(spot); });
    pinchStart_ = page_.zoomScale();
    invalidate();
}

void NativeMediaPagePreview::dragChanged(const DragValue& v) {
    if (dragMode_ == DragMode::none) {
        lastX_ = lastY_ = 0;
        if (page_.isZoomed()) dragMode_ = DragMode::pan;
        else if (std::fabs(v.translationX) > std::fabs(v.translationY)) dragMode_ = DragMode::paging;
        else if (page_.pullMayBegin(v.translationX, v.translationY)) dragMode_ = DragMode::pull;
        else return;
    }
    switch (dragMode_) {
    case DragMode::pan: page_.pan(v.translationX - lastX_, v.translationY - lastY_); break;
    case DragMode::pull: page_.pullChanged(v.translationX, v.translationY); break;
    default: break;
    }
    lastX_ = v.translationX;
    lastY_ = v.translationY;
    invalidate();
}

void NativeMediaPagePreview::dragEnded(const DragValue& v) {
    const DragMode mode = dragMode_;
    dragMode_ = DragMode::none;
    if (mode == DragMode::paging) {
        MediaPagerState pager{static_cast<int>(in_.items.size()), shownIndex_};
        int next = pager.indexAfterSwipe(v.translationX, in_.pageSize.width);
        if (next != shownIndex_) withAnimation(Animation::easeInOut(0.3), [&] { in_.currentIndex.set(next); });
    } else if (mode == DragMode::pull) {
        if (page_.pullEnded(v.translationX, v.translationY)) {
            if (in_.onDismiss) in_.onDismiss();
            return;
        }
    }
    invalidate();
}

} // namespace zuno
