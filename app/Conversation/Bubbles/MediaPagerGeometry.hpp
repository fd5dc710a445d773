#pragma once
#include "app/Conversation/Bubbles/PhotoSizing.hpp"

namespace zuno {

struct PagePoint {
    double x = 0;
    double y = 0;
    bool operator==(const PagePoint&) const = default;
};

struct PageRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PageRect&) const = default;
};

// Which page of the full-screen pager is on screen. A swipe pages only when it is let go past
// `completionFraction` of the page width; there is no wrap-around.
struct MediaPagerState {
    static constexpr double interPageSpacing = 12;
    static constexpr double completionFraction = 0.5;
    static constexpr double edgeResistance = 1.0 / 3;

    int count = 1;
    int index = 0;

    // An index held within the pages.
    static int clamped(int index, int count);
    // The page after a horizontal swipe of `translationX` (negative: towards the next page).
    int indexAfterSwipe(double translationX, double pageWidth) const;
    // Where the row of pages sits for the current index (negative x).
    double stripOffset(double pageWidth) const;
    // How far the pages move with a finger `translationX` along: all the way while a page lies
    // that side, a third of it past the first or the last page.
    double followOffset(double translationX) const;
};

// One page of the pager: a picture fitted into the page, zoomed between 1 and 4, panned when
// zoomed, and pulled down to close when not.
class ZoomablePageState {
public:
    static constexpr double minimumZoom = 1;
    static constexpr double maximumZoom = 4;
    static constexpr double doubleTapZoom = 2.5;
    static constexpr double zoomedAbove = 1.01;
    static constexpr double dismissDistance = 120;
    static constexpr double fadeDistance = 300;
    static constexpr double minimumAlpha = 0.35;

    // Fits the picture into the bounds (small pictures grow to fit) when not zoomed; a zoomed
    // picture is only centred again. Nothing when a side of either is 0 or less.
    void layout(PointSize bounds, PointSize image);

    double zoomScale() const { return zoom_; }
    bool isZoomed() const { return zoom_ > zoomedAbove; }
    // The picture's frame in the page, with the zoom, before the pan offset.
    const PageRect& imageFrame() const { return frame_; }
    const PagePoint& contentOffset() const { return offset_; }
    double pullTranslation() const { return pull_; }
    double alpha() const { return alpha_; }

    // Pinch: the zoom held between 1 and 4, around the middle of the page.
    void setZoom(double scale);
    // Double tap at a point of the page: back to 1 when zoomed, else 2.5 with the spot under
    // the finger staying under it, as far as the picture reaches past the page's edges.
    void doubleTap(PagePoint onPage);
    // Moves a zoomed picture inside the page; nothing when not zoomed.
    void pan(double dx, double dy);

    // The pull-down: may it begin (not zoomed, moving down more than sideways)?
    bool pullMayBegin(double dx, double dy) const;
    void pullChanged(double dx, double dy);
    // True when the pull closes the preview; otherwise the page springs back to rest.
    bool pullEnded(double dx, double dy);

private:
    void center();
    void zoomKeeping(double scale, PagePoint onPage);

    PointSize bounds_{};
    PointSize fitted_{};
    double zoom_ = 1;
    PageRect frame_{};
    PagePoint offset_{};
    double pull_ = 0;
    double alpha_ = 1;
};

} // namespace zuno
