/*
 * Checks how a moment's media is laid out, drawn and tapped, from the pure column plan up to the
 * rendered tiles, and how a preview selection gets its title. The layout and title tests compare
 * tables of inputs and results. The drawing tests keep one host alive and change the captured grid
 * or item in place, so each change needs invalidate() and settle() before the next query. Later
 * steps build on the state that earlier ones left, such as the recorded taps, maxItems and the
 * preview bytes, so their order matters.
 */
#include <gtest/gtest.h>

#include "app/Moments/MediaGrid.hpp"
#include "app/Moments/MomentMediaPreviewSelection.hpp"
#include "app/Moments/MomentsModels.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;

namespace {

// Still pictures without bytes, with ids m-0, m-1 and so on, so an id also tells the item's
// position.
std::vector<MomentTileMedia> images(int n) {
    std::vector<MomentTileMedia> out;
    for (int i = 0; i < n; ++i) out.push_back({"m-" + std::to_string(i), false, std::nullopt, {}, {}});
    return out;
}

// Returns the ids in the order of the visible nodes. The 16 is the length of the
// "MomentMediaTile-" prefix, which is cut off.
std::vector<std::string> tileIds(TestHost& host) {
    std::vector<std::string> ids;
    for (auto* n : host.host().visibleNodes())
        if (n->accessibilityId.starts_with("MomentMediaTile-")) ids.push_back(n->accessibilityId.substr(16));
    return ids;
}

} // namespace

TEST(MediaGridLayout, ColumnsTilesAndOverflowBadge) {
    struct Case {
        int count, maxItems;
        MediaGridPlan plan;
    };
    // The plan holds the number shown, the columns, whether the item stands alone, and the badge.
    // Columns follow the number shown, not the total: 10 items with a limit of 4 show 4 in 2
    // columns, and the badge counts the other 6. With a limit of 0 nothing is shown and there is
    // no badge, though 3 items are left out.
    const Case cases[] = {
        {0, 9, {0, 0, false, ""}},
        {1, 9, {1, 1, true, ""}},
        {2, 9, {2, 2, false, ""}},
        {3, 9, {3, 3, false, ""}},
        {4, 9, {4, 2, false, ""}},
        {5, 9, {5, 3, false, ""}},
        {7, 9, {7, 3, false, ""}},
        {9, 9, {9, 3, false, ""}},
        {10, 9, {9, 3, false, "+1"}},
        {12, 9, {9, 3, false, "+3"}},
        {10, 4, {4, 2, false, "+6"}},
        {4, 4, {4, 2, false, ""}},
        {3, 0, {0, 1, false, ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediaGridPlan(c.count, c.maxItems), c.plan) << c.count << " of at most " << c.maxItems;
    // Four items make a 2 by 2 square; the other counts here from three up use three columns.
    for (auto [count, columns] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {6, 3}, {8, 3}})
        EXPECT_EQ(moments::MomentMediaLayout::columns(count), columns) << count;
}

TEST(MediaGrid, DrawsAloneOrInAGridAndReportsTheTappedIndex) {
    std::vector<int> taps;
    MediaGrid grid{images(0), 9, [&](int i) { taps.push_back(i); }};
    auto harness = std::make_shared<ViewHarness>([&] { return VStack({grid.body(), Text("below")}); });
    TestHost host(harness);
    EXPECT_TRUE(tileIds(host).empty());
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaGrid"))) << "no media takes no space";

    struct Single {
        bool video;
        double width, height;
    };
    // A single item is drawn without the grid, and its frame depends on the kind: square for a
    // picture, wide for a video.
    for (const auto& c : {Single{false, 180, 180}, Single{true, 200, 124}}) {
        grid.media = {{"one", c.video, std::nullopt, {}, {}}};
        invalidate();
        host.settle();
        EXPECT_FALSE(host.exists(Query::byId("MomentMediaGrid")));
        auto& tile = host.get(Query::byId("MomentMediaTile-one"));
        // Starts at the tile itself, so a missing wrapper makes the size checks fail instead of
        // leaving a null pointer.
        const Node* framed = &tile;
        // The frame sits on the tile's wrapper; walk up to the node that carries it.
        for (auto* n : host.host().visibleNodes())
            if (frameArg(*n, "width") > 0 && n->accessibilityId.empty() && !n->children.empty() && n->children.front().get() == &tile)
                framed = n;
        EXPECT_EQ(frameArg(*framed, "width"), c.width) << "video=" << c.video;
        EXPECT_EQ(frameArg(*framed, "height"), c.height) << "video=" << c.video;
        EXPECT_EQ(host.exists(Query::bySymbol("play.circle.fill")), c.video);
        host.tap(Query::byId("MomentMediaTile-one"));
    }
    // One tap per pass, each reporting index 0. The list is not cleared, so the grid taps below
    // are appended to these two.
    EXPECT_EQ(taps, (std::vector<int>{0, 0}));

    grid.media = images(12);
    invalidate();
    host.settle();
    auto& g = host.get(Query::byId("MomentMediaGrid"));
    EXPECT_EQ(g.mod("grid")->arg("columns"), "3");
    EXPECT_EQ(g.mod("grid")->arg("template"), "82px 82px 82px");
    EXPECT_EQ(g.mod("grid")->arg("spacing"), "4");
    EXPECT_EQ(tileIds(host), (std::vector<std::string>{"m-0", "m-1", "m-2", "m-3", "m-4", "m-5", "m-6", "m-7", "m-8"}));
    // 12 items less the 9 shown.
    EXPECT_EQ(host.get(Query::byId("MomentMediaOverflow")).text.str(), "+3");
    EXPECT_EQ(host.findAll(Query::byId("MomentMediaOverflow")).size(), 1u);
    host.tap(Query::byId("MomentMediaTile-m-4"));
    host.tap(Query::byId("MomentMediaTile-m-8"));
    EXPECT_EQ(taps, (std::vector<int>{0, 0, 4, 8}));

    grid.media = images(10);
    // This limit stays in force for the steps below, which is why four items then fill the grid
    // exactly.
    grid.maxItems = 4;
    invalidate();
    host.settle();
    EXPECT_EQ(host.get(Query::byId("MomentMediaGrid")).mod("grid")->arg("columns"), "2");
    EXPECT_EQ(tileIds(host).size(), 4u);
    EXPECT_EQ(host.get(Query::byId("MomentMediaOverflow")).text.str(), "+6");

    grid.media = images(4);
    invalidate();
    host.settle();
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaOverflow"))) << "exactly maxItems: no badge";

    // Without a callback a tap must do nothing, not call an empty std::function, which would
    // throw.
    grid.onTapMedia = nullptr;
    invalidate();
    host.settle();
    EXPECT_NO_THROW(host.tap(Query::byId("MomentMediaTile-m-1")));
}

TEST(MomentMediaTile, PictureGradientPlayMarkAndDuration) {
    MomentTileMedia item{"t", false, std::nullopt, {}, {}};
    auto harness = std::make_shared<ViewHarness>([&] { return MomentMediaTile(item).frame(82, 82); });
    TestHost host(harness);
    // Gives an empty list when no gradient is drawn, which is how the test tells that a picture
    // has replaced it.
    auto gradient = [&] {
        auto* g = host.find(Query::byKind(Kind::gradient));
        std::vector<Color> colors;
        if (const auto* m = g ? g->mod("gradient") : nullptr) colors.assign(m->colors.begin(), m->colors.end());
        return colors;
    };
    EXPECT_EQ(gradient(), (std::vector<Color>{ZunoTheme::panelElevated(), ZunoTheme::accent().opacity(0.42)}));
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaPicture-t")));

    item.previewData = garbage();
    invalidate();
    host.settle();
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaPicture-t"))) << "undecodable bytes draw the gradient";

    item.previewData = png(4, 3);
    invalidate();
    host.settle();
    EXPECT_TRUE(host.exists(Query::byId("MomentMediaPicture-t"))) << "the store filled the bytes";
    EXPECT_TRUE(gradient().empty());

    // The item still holds the decodable PNG from the step before, so the video flag alone must
    // bring the gradient back.
    item.isVideo = true;
    invalidate();
    host.settle();
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaPicture-t"))) << "a video's bytes are never its picture";
    EXPECT_EQ(gradient(), (std::vector<Color>{ZunoTheme::sentBubble(), ZunoTheme::primary().opacity(0.48)}));
    EXPECT_TRUE(host.exists(Query::bySymbol("play.circle.fill")));
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaDuration-t")));

    item.duration = "0:10";
    invalidate();
    host.settle();
    EXPECT_EQ(textOf(host, "MomentMediaDuration-t"), "0:10");
}

TEST(MomentMediaPreviewSelection, TitleIsTheFirstNonEmptyLineSqueezed) {
    struct Case {
        const char* text;
        std::optional<std::string> title;
    };
    // The line is chosen before its spaces are squeezed. A line of spaces therefore counts as the
    // first non-empty one, shrinks to nothing and gives no title; "later words" is not tried. Runs
    // of spaces and tabs inside a line become one space, and the carriage return of a Windows line
    // ending is dropped.
    const Case cases[] = {
        {"", std::nullopt},
        {"\n\n", std::nullopt},
        {"Hello", "Hello"},
        {"  去了   海边\t\t看日落  \n第二行", "去了 海边 看日落"},
        {"\n\n第一行\n第二行", "第一行"},
        {"   \n later words", std::nullopt},
        {"a\r\nb", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MomentMediaPreviewSelection::titleFor(c.text), c.title) << c.text;

    const auto media = images(3);
    MomentMediaPreviewSelection a(media, 1, "标题\n正文"), b(media, 1, "标题\n正文");
    // The arguments are identical, so the id cannot be derived from them; opening the same picture
    // twice gives two distinct selections.
    EXPECT_NE(a.id, b.id) << "each selection is new";
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(a.media, media);
    EXPECT_EQ(a.title, "标题");
}
