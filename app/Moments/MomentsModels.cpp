/*
 * Turns the visibility and media-kind enums into text and back, and works out the picture grid of
 * a post. Raw texts are written and parsed through one table per enum, so the two directions
 * cannot drift apart; the titles have a table of their own that is read in one direction only. The
 * grid text takes its column count from the same function that callers use, so both describe one
 * layout.
 */
#include "app/Moments/MomentsModels.hpp"

#include "app/Conversation/RawValueTable.hpp"

namespace zuno::moments {

namespace {
constexpr RawValueTable<MomentVisibility, 5> kVisibilities{{{MomentVisibility::public_, "public"},
                                                            {MomentVisibility::friends, "friends"},
                                                            {MomentVisibility::private_, "private"},
                                                            {MomentVisibility::partialAllow, "partialAllow"},
                                                            {MomentVisibility::partialDeny, "partialDeny"}}};
constexpr RawValueTable<MomentVisibility, 5> kTitles{{{MomentVisibility::public_, "公开"},
                                                      {MomentVisibility::friends, "好友可见"},
                                                      {MomentVisibility::private_, "仅自己"},
                                                      {MomentVisibility::partialAllow, "部分可见"},
                                                      {MomentVisibility::partialDeny, "不给谁看"}}};
constexpr RawValueTable<MomentMediaKind, 2> kKinds{{{MomentMediaKind::image, "image"}, {MomentMediaKind::video, "video"}}};
} // namespace

std::string_view rawValue(MomentVisibility visibility) noexcept { return rawValueIn(kVisibilities, visibility); }
std::optional<MomentVisibility> momentVisibilityFromRaw(std::string_view raw) noexcept { return caseIn(kVisibilities, raw); }
std::string_view title(MomentVisibility visibility) noexcept { return rawValueIn(kTitles, visibility); }
bool requiresPicker(MomentVisibility visibility) noexcept {
    return visibility == MomentVisibility::partialAllow || visibility == MomentVisibility::partialDeny;
}

std::string_view rawValue(MomentMediaKind kind) noexcept { return rawValueIn(kKinds, kind); }
std::optional<MomentMediaKind> momentMediaKindFromRaw(std::string_view raw) noexcept { return caseIn(kKinds, raw); }

namespace MomentMediaLayout {

// Four items take two columns, which gives a 2+2 square instead of 3+1. A negative count lands in
// the default and gets three.
int columns(int count) noexcept {
    switch (count) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 2;
    default: return 3;
    }
}

std::string snapshot(int count) {
    std::string rows = "0";
    // Outside 1 to 9 the rows text stays "0" while the column count is still worked out: 10 gives
    // "count:10|columns:3|rows:0".
    if (count >= 1 && count <= 9) {
        const int perRow = columns(count);
        rows.clear();
        // Each pass adds one row: for 5 it writes 3, then the 2 that are left, so "3+2".
        for (int left = count; left > 0; left -= perRow) {
            if (!rows.empty()) rows += "+";
            rows += std::to_string(left < perRow ? left : perRow);
        }
    }
    return "count:" + std::to_string(count) + "|columns:" + std::to_string(columns(count)) + "|rows:" + rows;
}

} // namespace MomentMediaLayout

} // namespace zuno::moments
