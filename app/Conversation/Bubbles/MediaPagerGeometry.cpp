#include "app/Conversation/Bubbles/MediaPagerGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace zuno {

int MediaPagerState::clamped(int index, int count) { return std::clamp(index, 0, std::max(count - 1, 0)); }

int MediaPagerState::indexAfterSwipe(double translationX, double pageWidth) const {
    if (std::fabs(translationX) <= pageWidth * completionFraction) return index;
    return clamped(translationX < 0 ? index + 1 : index - 1, count);
}

double MediaPagerState::stripOffset(double pageWidth) const { return -index * (pageWidth + interPageSpacing); }

void ZoomablePageState::layout(PointSize bounds, PointSize image) {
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
    offset_.x = std::clamp(offset_.x, 0.0, std::max(0.0, frame_.width - bounds_.width));
    offset_.y = std::clamp(offset_.y, 0.0, std::max(0.0, frame_.height - bounds_.height));
}

void ZoomablePageState::zoomTo(double scale, PagePoint around) {
    zoom_ = std::clamp(scale, minimumZoom, maximumZoom);
    // Keep the point under the middle of the page where possible.
    offset_ = {around.x * zoom_ - bounds_.width / 2, around.y * zoom_ - bounds_.height / 2};
    center();
}

void ZoomablePageState::setZoom(double scale) {
    PagePoint middle{(offset_.x + bounds_.width / 2) / zoom_, (offset_.y + bounds_.height / 2) / zoom_};
    zoomTo(scale, middle);
}

void ZoomablePageState::doubleTap(PagePoint point) {
    if (zoom_ > zoomedAbove) {
        zoomTo(1, {fitted_.width / 2, fitted_.height / 2});
        return;
    }
    // A rectangle of a 2.5th of the page around the point fills the page: a zoom of 2.5.
    double w = bounds_.width / doubleTapZoom, h = bounds_.height / doubleTapZoom;
    double scale = std::min(bounds_.width / w, bounds_.height / h);
    zoomTo(scale, point);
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
    if (dy > 0 && std::fabs(dx) < std::fabs(dy)) {
        pull_ = dy;
        alpha_ = std::max(minimumAlpha, 1 - dy / fadeDistance);
    }
}

bool ZoomablePageState::pullEnded(double, double dy) {
    if (zoom_ > zoomedAbove) return false;
    if (dy > dismissDistance) return true;
    pull_ = 0;
    alpha_ = 1;
    return false;
}

} // namespace zuno
