/*
 * Draws the photos a message holds locally as a square grid of tiles with a count badge in the
 * bottom trailing corner. body() takes the pictures from images(), keeps at most four of them and
 * puts in a single symbol tile when there are none. The badge text comes from photoCount()
 * instead, so its number can be higher than the number of tiles.
 */
#include "app/Conversation/Bubbles/LocalAlbumBubble.hpp"

#include <algorithm>

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

std::vector<Picture> LocalAlbumBubble::images() const {
    std::vector<Picture> out;
    if (!message.localAlbumPhotoData) return out;
    for (const auto& data : *message.localAlbumPhotoData)
        if (auto p = decodePicture(data)) out.push_back(std::move(*p));
    return out;
}

std::size_t LocalAlbumBubble::photoCount() const {
    // Without album data images() is empty as well, so the fallback gives 0.
    return message.localAlbumPhotoData ? message.localAlbumPhotoData->size() : images().size();
}

View LocalAlbumBubble::body() const {
    auto shown = images();
    // The cut comes after decoding, so a broken entry does not cost a tile: of six photos with two
    // broken, the four good ones are shown and the badge says 6.
    if (shown.size() > 4) shown.resize(4);
    std::vector<View> tiles;
    for (const auto& p : shown)
        tiles.push_back(ImageFromBytes(p.bytes).resizable().scaledToFill().frame(tile, tile).clipped());
    if (tiles.empty())
        tiles.push_back(ZStack({ColorView(ZunoTheme::panelElevated()), SystemImage("photo").foregroundColor(ZunoTheme::textSecondary())})
                            .frame(tile, tile)
                            .clipped());
    const auto outline = ShapeSpec::rounded(8, true);
    View badge = Text(std::to_string(photoCount()) + " 张")
                     .font(Font::caption().weighted("bold"))
                     .foregroundColor(Color::whiteColor())
                     .padding(EdgeInsets{5, 8, 5, 8})
                     .background(Capsule().fill(Color::black().opacity(0.52)))
                     .padding(EdgeInsets{0, 0, 7, 7});
    // The frame is 2 * 74 + 3 = 151 on each side even for one tile, so the clip, the badge and the
    // stroke share one outline.
    return LazyVGrid({GridColumn::fixed(tile), GridColumn::fixed(tile)}, gap, tiles)
        .frame(side, side, Alignment::topLeading)
        .clipShape(outline)
        .overlay(badge, Alignment::bottomTrailing)
        .overlay(Shape(outline).stroke(Color::whiteColor().opacity(0.18), 1).frame(side, side));
}

} // namespace zuno
