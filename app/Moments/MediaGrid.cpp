/*
 * Turns a post's media into one tile at its own size or a grid of fixed squares. mediaGridPlan()
 * does the arithmetic without touching views, and body() and mediaLink() both call it with the
 * same media count and maxItems, so grid and overflow badge agree. body() passes items to
 * mediaLink(), which adds the tap handler and badge to the bare tile from MomentMediaTile(), and
 * then fixes the frame of the result.
 */
#include "app/Moments/MediaGrid.hpp"

#include <algorithm>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

MediaGridPlan mediaGridPlan(int mediaCount, int maxItems) {
    MediaGridPlan plan;
    // The default plan has 0 columns; body() returns for empty media before it would use that
    // number.
    if (mediaCount <= 0) return plan;
    // The inner max keeps the upper bound from falling below 0 for a negative maxItems, since
    // std::clamp is undefined when its bounds are reversed.
    plan.visibleCount = std::clamp(mediaCount, 0, std::max(maxItems, 0));
    plan.single = plan.visibleCount == 1;
    plan.columns = std::max(1, moments::MomentMediaLayout::columns(plan.visibleCount));
    // With 12 media and maxItems 9, nine tiles are drawn and the badge reads "+3": the tile under
    // the badge counts as shown.
    if (mediaCount > maxItems && plan.visibleCount > 0) plan.badge = "+" + std::to_string(mediaCount - maxItems);
    return plan;
}

View MomentMediaTile(const MomentTileMedia& item) {
    std::optional<Picture> picture;
    // A video's bytes are never drawn as its picture.
    if (!item.isVideo && item.previewData) picture = decodePicture(*item.previewData);
    View paint = picture ? ImageFromBytes(picture->bytes).resizable().scaledToFill().accessibilityIdentifier("MomentMediaPicture-" + item.id)
                 : item.isVideo
                     ? LinearGradient({ZunoTheme::sentBubble(), ZunoTheme::primary().opacity(0.48)}, Alignment::topLeading,
                                      Alignment::bottomTrailing)
                     : LinearGradient({ZunoTheme::panelElevated(), ZunoTheme::accent().opacity(0.42)}, Alignment::topLeading,
                                      Alignment::bottomTrailing);
    Children layers{paint.frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})};
    if (item.isVideo)
        layers.push_back(SystemImage("play.circle.fill")
                             .font(Font::system(28))
                             .foregroundColor(ZunoTheme::textPrimary())
                             .shadow(Color::black().opacity(0.28), 6));
    View tile = ZStack(layers).clipped();
    if (item.duration)
        tile = tile.overlay(Text(*item.duration)
                                .font(Font::caption2().weighted("bold"))
                                .foregroundColor(ZunoTheme::textPrimary())
                                .padding(EdgeInsets{3, 6, 3, 6})
                                .background(Capsule().fill(Color::black().opacity(0.36)))
                                .padding(6)
                                .accessibilityIdentifier("MomentMediaDuration-" + item.id),
                            Alignment::bottomLeading);
    return tile.accessibilityIdentifier("MomentMediaTile-" + item.id);
}

View MediaGrid::mediaLink(const MomentTileMedia& item, int index) const {
    const auto plan = mediaGridPlan(static_cast<int>(media.size()), maxItems);
    // The handler holds its own copy of onTapMedia, so it still works after a temporary MediaGrid
    // is gone. An unset callback makes the tap do nothing.
    View tile = MomentMediaTile(item).contentShape(ShapeSpec::rectangle()).onTapGesture([tap = onTapMedia, index] {
        if (tap) tap(index);
    });
    // The badge goes on the last drawn tile, index 8 of nine. It sits bottom-right, clear of the
    // duration at the bottom-left.
    if (!plan.badge.empty() && index == plan.visibleCount - 1)
        tile = tile.overlay(Text(plan.badge)
                                .font(Font::caption().weighted("bold"))
                                .foregroundColor(ZunoTheme::textPrimary())
                                .padding(6)
                                .background(Capsule().fill(Color::black().opacity(0.45)))
                                .padding(6)
                                .accessibilityIdentifier("MomentMediaOverflow"),
                            Alignment::bottomTrailing);
    return tile;
}

View MediaGrid::body() const {
    const auto plan = mediaGridPlan(static_cast<int>(media.size()), maxItems);
    if (media.empty()) return EmptyView();
    if (plan.single) {
        const auto& item = media.front();
        return item.isVideo ? mediaLink(item, 0).frame(MomentLayout::singleVideoWidth, MomentLayout::singleVideoHeight)
                            : mediaLink(item, 0).frame(MomentLayout::singleImageWidth, MomentLayout::singleImageHeight);
    }
    std::vector<GridColumn> columns(static_cast<std::size_t>(plan.columns), GridColumn::fixed(MomentLayout::gridTileSize));
    Children cells;
    for (int i = 0; i < plan.visibleCount; ++i) {
        const auto& item = media[static_cast<std::size_t>(i)];
        View cell = mediaLink(item, i).frame(MomentLayout::gridTileSize, MomentLayout::gridTileSize);
        // Keyed by the media's id instead of its position, so a cell stays tied to its item when
        // the list changes.
        cell->rekey(item.id);
        cells.push_back(cell);
    }
    return LazyVGrid(columns, MomentLayout::gridSpacing, cells).accessibilityIdentifier("MomentMediaGrid");
}

} // namespace zuno
