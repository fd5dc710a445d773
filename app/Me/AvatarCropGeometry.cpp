/*
 * Computes how a photo lies under the square crop area and cuts the chosen part out as a JPEG.
 * Gestures change AvatarCropState, which has AvatarCropGeometry clamp each new offset; the
 * finished state then goes through cropWindow() to a rectangle in photo pixels, and through
 * canvasRect() to a place on the output canvas. On-screen sizes and offsets are in points, so the
 * crop side given with a state must be the one its offset was clamped for.
 */
#include "app/Me/AvatarCropGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "platform/media/Image.hpp"

namespace zuno {

// An offer of 390 by 700 gives min(342, 480, 340) = 340; 320 by 500 gives 272. A very small offer
// gives a side of zero or less, which cropWindow() turns down.
double avatarCropSize(CropSize offered) { return std::min({offered.width - 48, offered.height - 220, 340.0}); }

// The shorter side becomes c and the longer one overhangs: with c = 300, a 4000 by 3000 photo is
// shown at 400 by 300, a 3000 by 4000 one at 300 by 400.
CropSize AvatarCropGeometry::displaySize(double c) const {
    const double a = photo.width / photo.height;
    // A ratio that is not a number takes the landscape branch.
    if (a < 1) return {c, c / a};
    return {c * a, c};
}

CropSize AvatarCropGeometry::clamped(CropSize o, double c, double s) const {
    const auto d = displaySize(c);
    // The photo is centred, so it can move by half its overhang either way: 400 wide over a square
    // of 300 allows -50 to 50. The floor of 0 keeps the lower bound from passing the upper one.
    const double maxX = std::max((d.width * s - c) / 2, 0.0);
    const double maxY = std::max((d.height * s - c) / 2, 0.0);
    return {std::min(std::max(o.width, -maxX), maxX), std::min(std::max(o.height, -maxY), maxY)};
}

std::optional<CropRect> AvatarCropGeometry::cropWindow(double c, double s, CropSize o) const {
    // Written so that a value that is not a number fails each test.
    if (!(photo.width > 0) || !(photo.height > 0) || !(c > 0)) return std::nullopt;
    // For a 4000 by 3000 photo, c = 300, zoom 1 and no offset, the shown size is 400 by 300 and
    // the window is x 500, y 0, 3000 by 3000. An offset of 50 to the right brings x to 0.
    const auto d = displaySize(c);
    const double sw = d.width * s, sh = d.height * s;
    // A positive offset (photo moved right or down) moves the window left or up.
    return CropRect{((sw - c) / 2 - o.width) / sw * photo.width, ((sh - c) / 2 - o.height) / sh * photo.height,
                    c / sw * photo.width, c / sh * photo.height};
}

void AvatarCropState::clampOffset(const AvatarCropGeometry& g, double c) {
    offset = g.clamped(offset, c, scale);
    lastOffset = offset;
}

void AvatarCropState::dragChanged(const AvatarCropGeometry& g, double c, CropSize t) {
    // The committed offset plus the whole translation: past a bound and back, the photo waits at
    // the bound until the finger is back inside it.
    offset = g.clamped({lastOffset.width + t.width, lastOffset.height + t.height}, c, scale);
}

// The last dragChanged() already put the translation into the offset, so ending only commits it as
// the start of the next drag.
void AvatarCropState::dragEnded(const AvatarCropGeometry& g, double c) { clampOffset(g, c); }

void AvatarCropState::pinchChanged(const AvatarCropGeometry& g, double c, double m) {
    scale = std::min(std::max(lastScale * m, minScale), maxScale);
    offset = g.clamped(offset, c, scale);
}

void AvatarCropState::pinchEnded(const AvatarCropGeometry& g, double c) {
    scale = std::min(std::max(scale, minScale), maxScale);
    offset = g.clamped(offset, c, scale);
    // Both committed values are set together; otherwise the next gesture would start from the zoom
    // or offset before this pinch.
    lastScale = scale;
    lastOffset = offset;
}

// A window at x 500, 3000 wide, on a side of 1024 puts a 4000-wide photo at x -170.7 with width
// 1365.3.
CropRect canvasRect(const CropRect& w, CropSize photo, double side) {
    return {-w.x * side / w.width, -w.y * side / w.height, photo.width * side / w.width, photo.height * side / w.height};
}

std::array<CropSegment, 4> gridOfThirds(const CropRect& r) {
    std::array<CropSegment, 4> out;
    for (int i = 1; i <= 2; ++i) {
        const double x = r.x + r.width * i / 3, y = r.y + r.height * i / 3;
        // Pass 1 fills slots 0 and 1, pass 2 slots 2 and 3, the vertical line first each time.
        out[static_cast<std::size_t>((i - 1) * 2)] = {{x, r.y}, {x, r.y + r.height}};
        out[static_cast<std::size_t>((i - 1) * 2 + 1)] = {{r.x, y}, {r.x + r.width, y}};
    }
    return out;
}

std::optional<Bytes> croppedAvatarJPEG(const media::Image& photo, double cropSize, const AvatarCropState& state,
                                       double canvasScale) {
    const AvatarCropGeometry g{{static_cast<double>(photo.width), static_cast<double>(photo.height)}};
    const auto window = g.cropWindow(cropSize, state.scale, state.offset);
    // The row copies below index the buffer by width and height at 4 bytes a pixel, so its size
    // must match exactly.
    if (!window || !(canvasScale > 0) || photo.rgba.size() != std::size_t(photo.width) * std::size_t(photo.height) * 4)
        return std::nullopt;
    // A canvasScale of 2 gives 1024 pixels. The cap of 4096 bounds the canvas memory, and a tiny
    // scale that rounds to 0 is refused next.
    const auto side = static_cast<std::int32_t>(std::lround(std::min(avatarCanvasSide * canvasScale, 4096.0)));
    if (side < 1) return std::nullopt;
    media::Image canvas{side, side, Bytes(std::size_t(side) * std::size_t(side) * 4, 0)};

    // The photo's pixels that the window covers, drawn where the whole photo's rectangle puts them;
    // what the window holds beyond the photo stays unpainted.
    const double x0 = std::max(0.0, std::floor(window->x)), y0 = std::max(0.0, std::floor(window->y));
    // Edges are rounded outward to whole pixels, so those only partly inside the window are drawn
    // too, and held within the photo.
    const double x1 = std::min<double>(photo.width, std::ceil(window->x + window->width));
    const double y1 = std::min<double>(photo.height, std::ceil(window->y + window->height));
    const auto placed = canvasRect(*window, g.photo, side);
    const double perPoint = side / window->width, perPointY = side / window->height;
    // Outward rounding can put the part past the canvas edge: a window at x 500.4, 100 wide, on
    // 1024 pixels has 10.24 pixels per point and gives left = -4.
    const auto left = static_cast<std::int32_t>(std::lround(placed.x + x0 * perPoint));
    const auto top = static_cast<std::int32_t>(std::lround(placed.y + y0 * perPointY));
    const auto right = static_cast<std::int32_t>(std::lround(placed.x + x1 * perPoint));
    const auto bottom = static_cast<std::int32_t>(std::lround(placed.y + y1 * perPointY));
    if (x1 > x0 && y1 > y0 && right > left && bottom > top) {
        const auto sx = static_cast<std::int32_t>(x0), sy = static_cast<std::int32_t>(y0);
        // Cutting the part out before scaling means that only the covered pixels are resampled,
        // not the whole photo at its zoomed size.
        media::Image part{static_cast<std::int32_t>(x1) - sx, static_cast<std::int32_t>(y1) - sy, {}};
        part.rgba.resize(std::size_t(part.width) * std::size_t(part.height) * 4);
        for (std::int32_t y = 0; y < part.height; ++y)
            std::copy_n(photo.rgba.data() + (std::size_t(sy + y) * std::size_t(photo.width) + std::size_t(sx)) * 4,
                        std::size_t(part.width) * 4, part.rgba.data() + std::size_t(y) * std::size_t(part.width) * 4);
        if (auto drawn = media::renderImage(part, right - left, bottom - top)) {
            // Copies only the overlap with the canvas; with left = -4, each row starts 4 pixels
            // into the drawn part.
            for (std::int32_t y = std::max(0, top); y < std::min(side, bottom); ++y) {
                const std::int32_t from = std::max(0, left), to = std::min(side, right);
                if (from >= to) break;
                std::copy_n(drawn->rgba.data() + (std::size_t(y - top) * std::size_t(drawn->width) + std::size_t(from - left)) * 4,
                            std::size_t(to - from) * 4, canvas.rgba.data() + (std::size_t(y) * std::size_t(side) + std::size_t(from)) * 4);
            }
        }
    }
    return media::encodeJpeg(canvas, avatarCropJPEGQuality);
}

} // namespace zuno
