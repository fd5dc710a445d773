#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app/Conversation/Bubbles/MediaPagerGeometry.hpp"
#include "app/Conversation/Bubbles/MediaPreviewItems.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The pager under the full-screen preview: swipes between the pages (no wrap-around), the pages
// following the finger, reports the page on screen through the binding, zooms a page by pinch
// and by a double tap around the tapped spot, pans a zoomed picture, reports single taps once
// the double-tap interval has passed, and closes when an unzoomed picture is pulled down far
// enough. Drawn with transforms of the page state.
class NativeMediaPagePreview : public ui::Component {
public:
    struct Input {
        std::vector<NativeMediaPreviewItem> items;  // never empty
        ui::Binding<int> currentIndex;
        std::function<void()> onSingleTap;
        std::function<void()> onDismiss;
        // None: the window's size.
        std::optional<PointSize> pageSize{};
        std::chrono::milliseconds doubleTapInterval{300};
        // Drawn over the page inside the pager, so taps and drags that miss its controls
        // reach the page (the preview's bars).
        ui::View chrome = ui::EmptyView();
    };

    static ui::View make(Input input);

    explicit NativeMediaPagePreview(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    const ZoomablePageState& page() const { return page_; }
    int shownIndex() const { return shownIndex_; }
    // How far the pages follow the finger of a swipe that is still on.
    double followOffset() const { return follow_; }

private:
    enum class DragMode { none, pan, paging, pull };

    void singleTap();
    void doubleTap(std::optional<ui::TapLocation> at);
    ui::View pageView(int index, double x) const;
    void dragChanged(const ui::DragValue& v);
    void dragEnded(const ui::DragValue& v);

    Input in_;
    PointSize size_{};
    // A page is made anew at zoom 1 whenever the shown index changes.
    ZoomablePageState page_{};
    int shownIndex_ = -1;
    DragMode dragMode_ = DragMode::none;
    double lastX_ = 0, lastY_ = 0;
    double follow_ = 0;
    double pinchStart_ = 1;
    ui::State<int> tapGeneration_{0};
    ui::State<bool> tapPending_{false};
};

} // namespace zuno
