#pragma once
#include <array>
#include <optional>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

namespace media {
struct Image;
}

// Points on screen, and the photo's own points (one pixel each).
struct CropPoint {
    double x = 0, y = 0;
    bool operator==(const CropPoint&) const = default;
};
struct CropSize {
    double width = 0, height = 0;
    bool operator==(const CropSize&) const = default;
};
struct CropRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CropRect&) const = default;
};

// The side of the crop square in the space the sheet is offered: min(W - 48, H - 220, 340).
double avatarCropSize(CropSize offered);

// How a photo of `photo` points sits under a crop square of side `cropSize`: drawn to fill the
// square at zoom 1, zoomed by a scale and moved by an offset that keeps the square covered.
struct AvatarCropGeometry {
    CropSize photo;

    // The photo's size when it fills the square at zoom 1, centred on it.
    CropSize displaySize(double cropSize) const;
    // The offset moved within the bounds that keep the square covered at that scale.
    CropSize clamped(CropSize offset, double cropSize, double scale) const;
    // The part of the photo (in its own points) inside the square; none unless the photo has
    // both sides and the square a side above zero.
    std::optional<CropRect> cropWindow(double cropSize, double scale, CropSize offset) const;
};

// The sheet's zoom and movement: what is in effect and what the last finished gesture left.
// Zoom stays within 1..4; every change is clamped so the square stays covered.
struct AvatarCropState {
    static constexpr double minScale = 1, maxScale = 4;

    double scale = 1;
    double lastScale = 1;
    CropSize offset{};
    CropSize lastOffset{};

    // Clamps the offset in effect and commits it.
    void clampOffset(const AvatarCropGeometry& g, double cropSize);
    void dragChanged(const AvatarCropGeometry& g, double cropSize, CropSize translation);
    void dragEnded(const AvatarCropGeometry& g, double cropSize);
    // `magnification` is the change since the pinch began.
    void pinchChanged(const AvatarCropGeometry& g, double cropSize, double magnification);
    // The end event's own magnification is not applied.
    void pinchEnded(const AvatarCropGeometry& g, double cropSize);
    bool operator==(const AvatarCropState&) const = default;
};

// Where the whole photo is drawn on a square canvas of `canvasSide` so the crop window fills it.
CropRect canvasRect(const CropRect& window, CropSize photo, double canvasSide);

// The grid of thirds over a rectangle: vertical, horizontal, vertical, horizontal.
struct CropSegment {
    CropPoint from, to;
    bool operator==(const CropSegment&) const = default;
};
std::array<CropSegment, 4> gridOfThirds(const CropRect& r);

inline constexpr double avatarCanvasSide = 512;
inline constexpr double avatarCropJPEGQuality = 0.88;

// The crop window drawn on the 512-point canvas at `canvasScale` pixels per point, as JPEG.
// Nothing when there is no crop window (a side of zero, or no square).
std::optional<Bytes> croppedAvatarJPEG(const media::Image& photo, double cropSize, const AvatarCropState& state,
                                       double canvasScale);

} // namespace zuno
