/*
 * Prepares the pages of the full-screen preview from chat messages. makePreviewItems() either
 * spreads a local album into its photos or passes each message to previewItem(), which tries the
 * local photo, then the thumbnail, then placeholderItem(). Both ways end with at least one page,
 * so the initial index always refers to an existing item.
 */
#include "app/Conversation/Bubbles/MediaPreviewItems.hpp"

#include <algorithm>
#include <cmath>

#include "platform/media/PngEncoder.hpp"

namespace zuno {

namespace {

// Draws the "photo" symbol (a framed picture with a sun and a hill) into a square of the
// canvas, in white at the given opacity over what is there.
void drawPhotoSymbol(media::Image& img, int x0, int y0, int side, double alpha) {
    // Pixels outside the canvas are skipped, so the square may reach past its edges.
    auto blend = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        // Four bytes make a pixel, row after row. The loop mixes the first three and leaves the
        // alpha byte alone: black at opacity 0.62 becomes 158 in each colour.
        auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(p[c] * (1 - alpha) + 255 * alpha));
    };
    const double s = side;
    const double frameTop = s * 0.16, frameBottom = s * 0.84, stroke = s * 0.07, radius = s * 0.12;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // The rounded frame: inside the outer rounded rectangle, outside the inner one.
            auto inside = [&](double l, double t, double r, double b, double rad) {
                // This is the nearest point of the rectangle shrunk by rad. Along a straight side
                // it differs from the pixel on one axis at most, so the distance test cuts off
                // only the corners.
                double cx = std::clamp(px, l + rad, r - rad), cy = std::clamp(py, t + rad, b - rad);
                return px >= l && px <= r && py >= t && py <= b && std::hypot(px - cx, py - cy) <= rad;
            };
            bool onFrame = inside(0, frameTop, s, frameBottom, radius) &&
                           !inside(stroke, frameTop + stroke, s - stroke, frameBottom - stroke, std::max(radius - stroke, 0.0));
            bool sun = std::hypot(px - s * 0.70, py - s * 0.36) <= s * 0.08;
            // The hill: a triangle resting on the frame's inner bottom.
            double baseY = frameBottom - stroke, peakX = s * 0.40, peakY = s * 0.46;
            // Each unit below the peak widens the hill by 1.1 to either side, and the limits on px
            // keep it off the frame's sides.
            bool hill = py <= baseY && py >= peakY && std::fabs(px - peakX) <= (py - peakY) * 1.1 && px > stroke && px < s - stroke;
            if (onFrame || sun || hill) blend(x0 + x, y0 + y);
        }
    }
}

// Absent data and data that does not decode look the same to the caller, which then tries its next
// source.
std::optional<Picture> decoded(const std::optional<Bytes>& data) {
    if (!data) return std::nullopt;
    return decodePicture(*data);
}

} // namespace

Picture placeholderImage() {
    media::Image img;
    img.width = 640;
    img.height = 900;
    img.rgba.assign(static_cast<std::size_t>(img.width) * img.height * 4, 0);
    // Starting at 3 in steps of 4 touches only the alpha bytes, which turns the zeroed canvas into
    // opaque black.
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    // The 82-pixel square is centred: (640 - 82) / 2 = 279 and (900 - 82) / 2 = 409.
    drawPhotoSymbol(img, 279, 409, 82, 0.62);
    auto png = media::encodePng(img);
    // If encoding fails, the picture has empty bytes but still reports its full size.
    return Picture{std::make_shared<const Bytes>(png.value_or(Bytes{})), PixelSize{img.width, img.height}};
}

std::string previewTitle(const ChatMessage& m) { return m.kind == MessageKind::photoAlbum ? "图片合集" : "图片"; }

NativeMediaPreviewItem placeholderItem(std::int64_t messageID, const std::string& title) {
    return {std::to_string(messageID) + "-placeholder", messageID, title, placeholderImage()};
}

NativeMediaPreviewItem previewItem(const ChatMessage& m) {
    // The id's suffix names the source, so message 7 is "7-local", "7-thumb" or "7-placeholder"
    // depending on what decoded.
    if (auto p = decoded(m.localPhotoData)) return {std::to_string(m.id) + "-local", m.id, previewTitle(m), std::move(*p)};
    if (auto p = decoded(m.photoStrippedThumb)) return {std::to_string(m.id) + "-thumb", m.id, previewTitle(m), std::move(*p)};
    return placeholderItem(m.id, previewTitle(m));
}

MediaPreviewPages makePreviewItems(const ChatMessage& message, const std::vector<ChatMessage>& mediaMessages) {
    MediaPreviewPages pages;
    if (message.kind == MessageKind::photoAlbum && message.localAlbumPhotoData && !message.localAlbumPhotoData->empty()) {
        const auto& photos = *message.localAlbumPhotoData;
        // The id uses the position in the album, not the page number: if entry 1 does not decode,
        // the ids are "7-album-0" and "7-album-2".
        for (std::size_t i = 0; i < photos.size(); ++i)
            if (auto p = decodePicture(photos[i]))
                pages.items.push_back({std::to_string(message.id) + "-album-" + std::to_string(i), message.id, "图片合集", std::move(*p)});
        if (pages.items.empty()) pages.items.push_back(placeholderItem(message.id));
        return pages;
    }
    // source is a reference, so the one-message list needs a name to outlive the loop below.
    const std::vector<ChatMessage> single{message};
    const auto& source = mediaMessages.empty() ? single : mediaMessages;
    for (const auto& m : source) pages.items.push_back(previewItem(m));
    auto it = std::find_if(pages.items.begin(), pages.items.end(), [&](const auto& i) { return i.messageID == message.id; });
    int index = it == pages.items.end() ? 0 : static_cast<int>(it - pages.items.begin());
    // source holds at least one message here, so the upper limit is never below 0.
    pages.initialIndex = std::clamp(index, 0, static_cast<int>(pages.items.size()) - 1);
    return pages;
}

} // namespace zuno
