/*
 * Checks the pure arithmetic and text rules behind message bubbles and the media viewer, with no
 * screen involved. Most tests are tables: each row gives an input and the expected result, and the
 * loop below feeds it to one function or to a new state object. The swipe tracker and the zoomable
 * page keep state between calls, so their steps run in order and later expectations depend on what
 * earlier calls left behind. Sizes use a 390 by 844 page unless a row says otherwise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/LocationLink.hpp"
#include "app/Conversation/Bubbles/MediaFormats.hpp"
#include "app/Conversation/Bubbles/MediaPagerGeometry.hpp"
#include "app/Conversation/Bubbles/PhotoSizing.hpp"
#include "app/Conversation/Bubbles/SwipeReplyTracker.hpp"

using namespace zuno;

// The unit is picked from the raw count before rounding. 1048575 is one byte short of a megabyte,
// so it stays in kilobytes and rounds up to "1024.0 KB". Megabytes are the largest unit, which is
// why ten gigabytes read as 10240.0 MB.
TEST(MediaFormats, ByteCountsInKilobytesAndMegabytes) {
    struct Case {
        std::int64_t bytes;
        std::string text;
    };
    for (const Case& c : {Case{0, "0.0 KB"}, Case{512, "0.5 KB"}, Case{1536, "1.5 KB"}, Case{1048575, "1024.0 KB"},
                          Case{1048576, "1.0 MB"}, Case{2516582, "2.4 MB"}, Case{10LL * 1024 * 1024 * 1024, "10240.0 MB"}})
        EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
}

// Milliseconds are cut down to whole seconds, not rounded: 999 gives 0:00, and 65432 gives 65
// seconds, so 1:05. Minutes run on past 59 with no hours field.
TEST(MediaFormats, ClipDurationsAsMinutesAndSeconds) {
    struct Case {
        std::int32_t ms;
        std::string text;
    };
    for (const Case& c : {Case{999, "0:00"}, Case{1000, "0:01"}, Case{65432, "1:05"}, Case{3599999, "59:59"},
                          Case{3600000, "60:00"}})
        EXPECT_EQ(formatVideoDuration(c.ms), c.text) << c.ms;
}

// Coordinates are written in the shortest form but keep a decimal part, so 39 becomes 39.0, and
// very small values go to exponent form. Spaces, # and the UTF-8 bytes of Chinese text are
// percent-encoded in the query. An empty query still leaves "q=" in place.
TEST(LocationLink, MapsAddressWritesCoordinatesAndEncodesTheQuery) {
    struct Case {
        double lat, lng;
        std::string query, address;
    };
    const std::vector<Case> cases = {
        {31.2304, 121.4737, "Bund", "maps://?ll=31.2304,121.4737&q=Bund"},
        {39, -0.00001, "Tian An Men", "maps://?ll=39.0,-1e-05&q=Tian%20An%20Men"},
        {0, 0.0001, "a&b=c?d/e@f", "maps://?ll=0.0,0.0001&q=a&b=c?d/e@f"},
        {1.5, 2.25, "", "maps://?ll=1.5,2.25&q="},
        {22.3, 114.2, "外滩#1", "maps://?ll=22.3,114.2&q=%E5%A4%96%E6%BB%A9%231"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapsAddress(c.lat, c.lng, c.query), c.address) << c.query;
}

TEST(PhotoSizing, PreferredRenditionAndBubbleSize) {
    // Sets only the fields that sizing looks at: the type letter and the two sides.
    auto size = [](std::string type, std::int32_t w, std::int32_t h) {
        PhotoSizeRef r;
        r.type = std::move(type);
        r.width = w;
        r.height = h;
        return r;
    };
    struct Case {
        std::optional<std::int64_t> w, h;
        std::vector<PhotoSizeRef> sizes;
        std::optional<PixelSize> preferred;
        PointSize bubble;
    };
    // The longer side becomes 240 and the other follows the proportions, but no side goes below
    // 132: 4000x1000 would be 240x60 and is raised to 240x132. With no size known at all the
    // bubble is 240x240, and a zero or negative side gives 180x180. A rendition with a zero side
    // is passed over, even when a later one has the same type, and a type such as "q" is still
    // taken when it is the only one.
    const std::vector<Case> cases = {
        {4000, 3000, {}, std::nullopt, {240, 180}},
        {3000, 4000, {}, std::nullopt, {180, 240}},
        {4000, 1000, {}, std::nullopt, {240, 132}},
        {1000, 4000, {}, std::nullopt, {132, 240}},
        {std::nullopt, std::nullopt, {}, std::nullopt, {240, 240}},
        {0, 3000, {}, std::nullopt, {180, 180}},
        {-5, std::nullopt, {}, std::nullopt, {180, 180}},
        {std::nullopt, std::nullopt, {size("s", 160, 120), size("x", 640, 480)}, PixelSize{640, 480}, {240, 180}},
        {std::nullopt, std::nullopt, {size("x", 0, 480), size("y", 1280, 960)}, PixelSize{1280, 960}, {240, 180}},
        {std::nullopt, std::nullopt, {size("x", 0, 480), size("x", 640, 480)}, PixelSize{640, 480}, {240, 180}},
        {std::nullopt, std::nullopt, {size("q", 300, 200)}, PixelSize{300, 200}, {240, 160}},
        // A missing side comes from the preferred rendition, else 240.
        {1000, std::nullopt, {size("x", 640, 4000)}, PixelSize{640, 4000}, {132, 240}},
        {480, std::nullopt, {}, std::nullopt, {240, 132}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The preferred rendition depends on the list alone, while the bubble size puts the
        // message's own width and height first.
        EXPECT_EQ(preferredRemotePhotoSize(c.sizes), c.preferred) << i;
        EXPECT_EQ(photoBubbleSize(c.w, c.h, c.sizes), c.bubble) << i;
    }
    // The picture keeps its own proportions inside a raised bubble.
    EXPECT_EQ(aspectFitSize({4000, 1000}, {240, 132}), (PointSize{240, 60}));
}

// change() returns true only on the step that crosses the threshold, so one long drag gives one
// haptic: 60 fires it and 80 does not fire again. The offset stops at 72. Coming back to 40
// disarms the reply, and going out to 56 arms it and fires again.
TEST(SwipeReplyTracker, FollowsTheFingerAndRepliesPastTheThreshold) {
    struct Step {
        double w, h;
        double offset;
        bool haptic;
    };
    struct Case {
        const char* name;
        bool mine, canSwipe, yields;
        std::vector<Step> steps;
        bool replies;
    };
    const std::vector<Case> cases = {
        {"other to the right", false, true, false, {{30, 0, 30, false}, {60, 0, 60, true}, {80, 0, 72, false}}, true},
        {"mine to the left", true, true, false, {{-60, 0, -60, true}}, true},
        {"mine to the right", true, true, false, {{40, 0, 0, false}, {80, 0, 0, false}}, false},
        {"back and out again", false, true, false,
         {{55, 0, 55, true}, {40, 0, 40, false}, {56, 0, 56, true}, {40, 0, 40, false}}, false},
        {"not clearly horizontal", false, true, false, {{30, 25, 0, false}}, false},
        {"yields to the back swipe", false, true, true, {{80, 0, 0, false}}, false},
        {"notices do not swipe", false, false, false, {{80, 0, 0, false}}, false},
        // A drag that turns vertical keeps the last offset and trigger.
        {"turns vertical", false, true, false, {{60, 0, 60, true}, {20, 80, 60, false}}, true},
    };
    for (const auto& c : cases) {
        // A new tracker for each case, because offset and trigger carry over from step to step.
        SwipeReplyTracker t;
        for (const auto& s : c.steps) {
            EXPECT_EQ(t.change(s.w, s.h, c.mine, c.canSwipe, c.yields), s.haptic) << c.name << " at " << s.w;
            EXPECT_DOUBLE_EQ(t.offset(), s.offset) << c.name << " at " << s.w;
        }
        // end() reports whether a reply was armed and also clears the tracker, so the offset and
        // trigger are checked after it.
        EXPECT_EQ(t.end(), c.replies) << c.name;
        EXPECT_EQ(t.offset(), 0) << c.name;
        EXPECT_FALSE(t.triggered()) << c.name;
    }
    SwipeReplyTracker t;
    // The icon fades in with the distance, half visible at 21 and fully visible by 70, and never
    // above 1.
    t.change(21, 0, false, true, false);
    EXPECT_DOUBLE_EQ(t.iconOpacity(), 0.5);
    t.change(70, 0, false, true, false);
    EXPECT_DOUBLE_EQ(t.iconOpacity(), 1);
}

// Half of the 390 page is 195, so a drag of -200 turns the page and -190 does not. At either end
// the index stays where it is.
TEST(MediaPagerState, SwipesPageOnlyPastHalfAndNeverWrap) {
    struct Case {
        int count, index;
        double dx;
        int after;
    };
    for (const Case& c : {Case{3, 0, -200, 1}, Case{3, 0, -190, 0}, Case{3, 2, -300, 2}, Case{3, 0, 300, 0}, Case{3, 2, 250, 1},
                          Case{1, 0, -390, 0}}) {
        MediaPagerState s{c.count, c.index};
        EXPECT_EQ(s.indexAfterSwipe(c.dx, 390), c.after) << c.index << " " << c.dx;
    }
    EXPECT_EQ(MediaPagerState::clamped(7, 3), 2);
    EXPECT_EQ(MediaPagerState::clamped(-1, 3), 0);
    // Each page takes its width plus a gap of 12, so the third page sits at -2 * (390 + 12) =
    // -804.
    EXPECT_DOUBLE_EQ((MediaPagerState{3, 2}.stripOffset(390)), -804);
}

// Where a neighbour exists the page moves one to one with the finger. Where there is none it moves
// a third as far, 90 becoming 30, and a single page resists both ways.
TEST(MediaPagerState, PagesFollowTheFingerWithResistancePastTheEnds) {
    struct Case {
        int count, index;
        double dx, follow;
    };
    for (const Case& c : {Case{3, 0, -100, -100}, Case{3, 0, 90, 30}, Case{3, 1, 90, 90}, Case{3, 1, -90, -90}, Case{3, 2, -90, -30},
                          Case{3, 2, 60, 60}, Case{1, 0, -60, -20}, Case{1, 0, 60, 20}, Case{3, 1, 0, 0}}) {
        MediaPagerState s{c.count, c.index};
        EXPECT_DOUBLE_EQ(s.followOffset(c.dx), c.follow) << c.count << " " << c.index << " " << c.dx;
    }
}

TEST(ZoomablePageState, FitsCentresAndZooms) {
    ZoomablePageState page;
    // The picture is scaled by 3.9 to 390x195, which leaves (844 - 195) / 2 = 324.5 above it.
    page.layout({390, 844}, {100, 50});
    // A small wide picture grows to the page width and sits in the vertical middle.
    EXPECT_EQ(page.imageFrame(), (PageRect{0, 324.5, 390, 195}));
    page.layout({0, 844}, {100, 50});
    EXPECT_EQ(page.imageFrame(), (PageRect{0, 324.5, 390, 195})) << "a zero-size layout keeps the frame";

    // Zoomed by 2.5 the picture is 975 wide, so keeping x = 195 in place needs an offset of 195 *
    // 2.5 - 195 = 292.5. It is 487.5 tall, still shorter than the page, so there is no vertical
    // offset and the frame is centred at 178.25.
    page.doubleTap({195, 422});
    EXPECT_DOUBLE_EQ(page.zoomScale(), 2.5);
    EXPECT_EQ(page.imageFrame(), (PageRect{0, 178.25, 975, 487.5}));
    EXPECT_EQ(page.contentOffset(), (PagePoint{292.5, 0}));
    page.doubleTap({10, 10});
    EXPECT_DOUBLE_EQ(page.zoomScale(), 1);

    // Zoom is held between 1 and 4.
    page.setZoom(9);
    EXPECT_DOUBLE_EQ(page.zoomScale(), 4);
    page.setZoom(0.2);
    EXPECT_DOUBLE_EQ(page.zoomScale(), 1);
    page.setZoom(1.005);
    page.doubleTap({0, 0});
    EXPECT_DOUBLE_EQ(page.zoomScale(), 2.5) << "at or below 1.01 a double tap zooms in";

    // A size change re-fits an unzoomed picture and only re-centres a zoomed one.
    page.layout({844, 390}, {100, 50});
    EXPECT_DOUBLE_EQ(page.imageFrame().width, 975);
    page.setZoom(1);
    // Back at zoom 1 the same layout call fits the picture again: the height of 390 decides,
    // giving 780 wide with (844 - 780) / 2 = 32 on each side.
    page.layout({844, 390}, {100, 50});
    EXPECT_EQ(page.imageFrame(), (PageRect{32, 0, 780, 390}));
}

TEST(ZoomablePageState, DoubleTapKeepsTheTappedSpotWherePictureReaches) {
    struct Case {
        const char* name;
        PointSize image;
        PagePoint tap;
        PagePoint offset;
        PageRect frame;
    };
    // With a page-filling picture the offset is 1.5 times the tap, as the zoom grows from 1 to
    // 2.5: a tap at (100, 200) gives (150, 300).
    const Case cases[] = {
        {"a page-filling picture, off-centre", {390, 844}, {100, 200}, {150, 300}, {0, 0, 975, 2110}},
        {"near the top left corner", {390, 844}, {10, 10}, {15, 15}, {0, 0, 975, 2110}},
        {"near the bottom right corner", {390, 844}, {380, 830}, {570, 1245}, {0, 0, 975, 2110}},
        {"the very corner", {390, 844}, {0, 0}, {0, 0}, {0, 0, 975, 2110}},
        // A wide picture zoomed stays shorter than the page: it is centred upright.
        {"a wide picture", {100, 50}, {100, 422}, {150, 0}, {0, 178.25, 975, 487.5}},
        {"on the black above a wide picture", {100, 50}, {300, 40}, {450, 0}, {0, 178.25, 975, 487.5}},
    };
    for (const auto& c : cases) {
        ZoomablePageState page;
        page.layout({390, 844}, c.image);
        const auto before = page.imageFrame();
        // Where the tap falls across the fitted picture, as a fraction of its width. It has to be
        // taken before the zoom changes the frame.
        const double spotX = (c.tap.x - before.x) / before.width;
        page.doubleTap(c.tap);
        EXPECT_DOUBLE_EQ(page.zoomScale(), 2.5) << c.name;
        EXPECT_EQ(page.contentOffset(), c.offset) << c.name;
        EXPECT_EQ(page.imageFrame(), c.frame) << c.name;
        // Sideways the zoomed picture reaches past the page: the spot stays under the finger.
        const auto& f = page.imageFrame();
        EXPECT_DOUBLE_EQ(f.x - page.contentOffset().x + spotX * f.width, c.tap.x) << c.name;
        page.doubleTap(c.tap);
        EXPECT_DOUBLE_EQ(page.zoomScale(), 1) << c.name;
        EXPECT_EQ(page.imageFrame(), before) << c.name << ": back to the fitted picture";
        EXPECT_EQ(page.contentOffset(), (PagePoint{})) << c.name;
    }

    // A pinch zooms around the middle of the page.
    ZoomablePageState pinched;
    pinched.layout({390, 844}, {390, 844});
    pinched.setZoom(2);
    // Half of the overhang on each axis: (780 - 390) / 2 = 195 and (1688 - 844) / 2 = 422.
    EXPECT_EQ(pinched.contentOffset(), (PagePoint{195, 422}));
    pinched.setZoom(4);
    EXPECT_EQ(pinched.contentOffset(), (PagePoint{585, 1266}));
}

TEST(ZoomablePageState, PullDownClosesPastTheDistance) {
    ZoomablePageState page;
    page.layout({390, 844}, {390, 844});
    // A pull has to go down and more down than sideways before it may begin.
    EXPECT_TRUE(page.pullMayBegin(10, 30));
    EXPECT_FALSE(page.pullMayBegin(40, 30));
    EXPECT_FALSE(page.pullMayBegin(0, -30));
    page.pullChanged(0, 100);
    EXPECT_DOUBLE_EQ(page.pullTranslation(), 100);
    // The page fades by a full step over 300 points but never below 0.35: 280 would give about
    // 0.07 and is held at the floor.
    EXPECT_DOUBLE_EQ(page.alpha(), 1 - 100.0 / 300);
    page.pullChanged(0, 280);
    EXPECT_DOUBLE_EQ(page.alpha(), 0.35);
    // A pull that ends too short puts translation and alpha back at once; 100 is too short and 130
    // is enough.
    EXPECT_FALSE(page.pullEnded(0, 100));
    EXPECT_DOUBLE_EQ(page.pullTranslation(), 0);
    EXPECT_DOUBLE_EQ(page.alpha(), 1);
    page.pullChanged(30, 20);
    EXPECT_DOUBLE_EQ(page.pullTranslation(), 0) << "sideways";
    page.pullChanged(0, 130);
    EXPECT_TRUE(page.pullEnded(0, 130));

    ZoomablePageState zoomed;
    zoomed.layout({390, 844}, {390, 844});
    zoomed.setZoom(2);
    // While zoomed, every pull call is refused, so the drag is free to move the picture instead.
    EXPECT_FALSE(zoomed.pullMayBegin(0, 200));
    zoomed.pullChanged(0, 200);
    EXPECT_DOUBLE_EQ(zoomed.pullTranslation(), 0);
    EXPECT_FALSE(zoomed.pullEnded(0, 200));
    auto before = zoomed.contentOffset();
    // The content offset runs against the finger: dragging left by 50 adds 50. Starting from the
    // middle at zoom 2 there is room on both axes, so no limit gets in the way.
    zoomed.pan(-50, -60);
    EXPECT_EQ(zoomed.contentOffset(), (PagePoint{before.x + 50, before.y + 60})) << "a zoomed picture pans";
}
