/*
 * Does the arithmetic of a full-screen picture pager without drawing anything. MediaPagerState
 * turns swipes into page indexes and strip offsets; ZoomablePageState holds one page's fit, zoom,
 * pan and pull. Its zoom and pan methods work from the bounds and fitted size that layout()
 * stores, so layout() comes first. center() follows each change of zoom or pan and brings frame
 * and offset back within their limits.
 */
#include "app/Conversation/Bubbles/MediaPagerGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace zuno {

// With a count of 0 the upper limit is held at 0, because std::clamp needs its limits in order.
int MediaPagerState::clamped(int index, int count) { return std::clamp(index, 0, std::max(count - 1, 0)); }

int MediaPagerState::indexAfterSwipe(double translationX, double pageWidth) const {
    // Exactly half is not enough: on a page 400 wide, 200 stays and 201 moves on.
    if (std::fabs(translationX) <= pageWidth * completionFraction) return index;
    return clamped(translationX < 0 ? index + 1 : index - 1, count);
}

// With pages 400 wide, index 2 gives -2 * (400 + 12) = -824.
double MediaPagerState::stripOffset(double pageWidth) const { return -index * (pageWidth + interPageSpacing); }

double MediaPagerState::followOffset(double translationX) const {
    const bool pageThatSide = translationX < 0 ? index + 1 < count : index > 0;
    return pageThatSide ? translationX : translationX * edgeResistance;
}

void ZoomablePageState::layout(PointSize bounds, PointSize image) {
    // A zoomed page keeps its fitted size and zoom; only the new bounds are taken over.
    if (zoom_ != 1) {
        bounds_ = bounds;
        center();
        return;
    }
    if (image.width <= 0 || image.height <= 0 || bounds.width <= 0 || bounds.height <= 0) return;
    bounds_ = bounds;
    double scale = std::min(bounds.width / image.width, bounds.height / image.height);
    fitted_ = {image.width * scale, image.height * scale};
    frame_ = {0, 0, fitted_.width, fitted_.height};
    offset_ = {};
    center();
}

void ZoomablePageState::center() {
    frame_.width = fitted_.width * zoom_;
    frame_.height = fitted_.height * zoom_;
    frame_.x = frame_.width < bounds_.width ? (bounds_.width - frame_.width) / 2 : 0;
    frame_.y = frame_.height < bounds_.height ? (bounds_.height - frame_.height) / 2 : 0;
    // The offset runs from 0 to the overhang: a frame 1000 wide in bounds of 400 allows 0 to 600,
    // a frame that fits allows only 0.
    offset_.x = std::clamp(offset_.x, 0.0, std::max(0.0, frame_.width - bounds_.width));
    offset_.y = std::clamp(offset_.y, 0.0, std::max(0.0, frame_.height - bounds_.height));
}

void ZoomablePageState::zoomKeeping(double scale, PagePoint onPage) {
    // The spot of the unzoomed picture under that point of the page.
    const PagePoint spot{(onPage.x - frame_.x + offset_.x) / zoom_, (onPage.y - frame_.y + offset_.y) / zoom_};
    zoom_ = std::clamp(scale, minimumZoom, maximumZoom);
    // This first pass yields the frame origin for the new zoom, which the next line needs; the
    // second pass limits the resulting offset. For a 400 x 300 picture in a 400 x 400 page, a
    // double tap at (100, 200) hits spot (100, 150) and gives offset (150, 175).
    center();
    offset_ = {frame_.x + spot.x * zoom_ - onPage.x, frame_.y + spot.y * zoom_ - onPage.y};
    center();
}

void ZoomablePageState::setZoom(double scale) { zoomKeeping(scale, {bounds_.width / 2, bounds_.height / 2}); }

void ZoomablePageState::doubleTap(PagePoint onPage) {
    if (zoom_ > zoomedAbove) {
        offset_ = {};
        zoom_ = minimumZoom;
        center();
        return;
    }
    zoomKeeping(doubleTapZoom, onPage);
}

void ZoomablePageState::pan(double dx, double dy) {
    if (zoom_ <= zoomedAbove) return;
    offset_.x -= dx;
    offset_.y -= dy;
    center();
}

bool ZoomablePageState::pullMayBegin(double dx, double dy) const { return zoom_ <= zoomedAbove && std::fabs(dx) < dy; }

void ZoomablePageState::pullChanged(double dx, double dy) {
    if (zoom_ > zoomedAbove) return;
    // Upward or mainly sideways movement leaves the last pull as it was. A dy of 150 gives alpha
    // 0.5, and from 195 on it stays at 0.35.
    if (dy > 0 && std::fabs(dx) < std::fabs(dy)) {
        pull_ = dy;
        alpha_ = std::max(minimumAlpha, 1 - dy / fadeDistance);
    }
}

bool ZoomablePageState::pullEnded(double, double dy) {
    if (zoom_ > zoomedAbove) return false;
    // A closing pull keeps its translation and alpha, so the page does not jump back first.
    if (dy > dismissDistance) return true;
    pull_ = 0;
    alpha_ = 1;
    return false;
}

} // namespace zuno
