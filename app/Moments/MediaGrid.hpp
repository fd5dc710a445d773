#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/Moments/MomentTileMedia.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// Lengths of the moments rows and their media.
struct MomentLayout {
    static constexpr double rowHorizontalPadding = 10;
    static constexpr double avatarSize = 40;
    static constexpr double avatarContentSpacing = 10;
    static constexpr double gridSpacing = 4;
    static constexpr double gridTileSize = 82;
    static constexpr double singleImageWidth = 180, singleImageHeight = 180;
    static constexpr double singleVideoWidth = 200, singleVideoHeight = 124;
};

// How a post's media are laid out: how many tiles, in how many columns, and the "+N" text on
// the last tile when some are left out.
struct MediaGridPlan {
    int visibleCount = 0;
    int columns = 0;       // 0: nothing drawn; 1 with one tile: drawn alone
    bool single = false;   // one tile at its own size
    std::string badge{};   // "+3", or empty
    bool operator==(const MediaGridPlan&) const = default;
};
MediaGridPlan mediaGridPlan(int mediaCount, int maxItems);

// One picture or video: its preview when the bytes decode as a picture, else a gradient; a play
// mark for videos; the duration at the bottom-left when there is one. Takes its user's frame.
ui::View MomentMediaTile(const MomentTileMedia& item);

// A post's media as one tile or a grid of square tiles; a tap reports the tile's index.
struct MediaGrid {
    std::vector<MomentTileMedia> media;
    int maxItems = 9;
    std::function<void(int)> onTapMedia{};

    ui::View body() const;
    ui::View mediaLink(const MomentTileMedia& item, int index) const;
};

} // namespace zuno
