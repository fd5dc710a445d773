/*
 * Checks the avatar cropper from its arithmetic up to the encoded JPEG. The geometry fits a photo
 * to a square, bounds its offset and maps the square back to photo pixels; the state applies drags
 * and pinches through that geometry; the crop function then draws the resulting window on a canvas
 * of 512 times the given scale. The source tests cover the step before, where picked bytes become
 * an upright image and a smaller preview. One test draws the sheet in a host window to see which
 * square it chooses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/Me/AvatarCropGeometry.hpp"
#include "app/Me/AvatarCropSheet.hpp"
#include "platform/media/Image.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/support/ExifOrientation.hpp"

using namespace zuno;

namespace {

// A photo whose left and right `edge` columns are red and the rest green.
media::Image banded(int width, int height, int edge) {
    media::Image image{width, height, Bytes(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = image.rgba.data() + (std::size_t(y) * width + x) * 4;
            // With an edge of 50 on a 400 wide photo, x 0 to 49 and 350 to 399 are red, which
            // leaves exactly the centred 300 square green.
            const bool red = x < edge || x >= width - edge;
            p[0] = red ? 255 : 0;
            p[1] = red ? 0 : 255;
            p[2] = 0;
            p[3] = 255;
        }
    return image;
}

// This and isGreen are not opposites: a pixel blended at a colour border can fail both, so each
// check names the colour it expects. The margins absorb JPEG loss, and x and y must lie inside the
// picture.
bool isRed(const media::Image& im, int x, int y) {
    const auto* p = im.rgba.data() + (std::size_t(y) * im.width + x) * 4;
    return p[0] > 200 && p[1] < 60;
}
bool isGreen(const media::Image& im, int x, int y) {
    const auto* p = im.rgba.data() + (std::size_t(y) * im.width + x) * 4;
    return p[1] > 200 && p[0] < 60;
}

// The figures fit the smallest of 340, the width less 48 and the height less 220: 375 by 600 gives
// 375 - 48 = 327, and 430 by 480 gives 480 - 220 = 260. The result isn't held at zero, so 40 by
// 100 gives 100 - 220 = -120, and cropWindow returns nothing for a negative side.
TEST(AvatarCropGeometry, TheSquareFollowsTheOfferedSpace) {
    struct Case {
        CropSize offered;
        double side;
    };
    for (const auto& c : std::vector<Case>{{{390, 700}, 340}, {{375, 600}, 327}, {{430, 480}, 260}, {{40, 100}, -120}})
        EXPECT_DOUBLE_EQ(avatarCropSize(c.offered), c.side) << c.offered.width << "x" << c.offered.height;
}

// The sheet measures the window it is drawn in: on a small phone the square still fits inside
// it, with room for its caption below.
TEST(AvatarCropSheet, TheSquareFollowsTheWindowTheSheetIsDrawnIn) {
    auto source = AvatarCropSource::make(*media::encodeJpeg(banded(40, 30, 5), 0.9));
    ASSERT_TRUE(source);
    auto sheet = std::make_shared<AvatarCropSheet>(*source, nullptr);
    ui::TestHost t(sheet);
    struct Case {
        double width, height, side;
    };
    // A 320 by 568 window offers 568 * 0.92 - 62 = 460.56 of height, and less 220 that leaves
    // 240.56, below the 272 its width would allow. At 390 by 844 the cap of 340 decides instead.
    for (const auto& c : std::vector<Case>{{390, 844, 340}, {320, 568, 568 * 0.92 - 62 - 220}, {1024, 600, 600 * 0.92 - 62 - 220}}) {
        t.host().setViewport(c.width, c.height);
        // Settling lets the sheet lay itself out for the new window before its size is read.
        t.settle();
        EXPECT_NEAR(sheet->cropSize(), c.side, 1e-9) << c.width << "x" << c.height;
        const auto* frame = t.get(ui::Query::byId("AvatarCropArea")).mod(ui::ModKind::frame);
        ASSERT_TRUE(frame);
        // The drawn width arrives as text, hence a wider tolerance than for the number above.
        EXPECT_NEAR(std::stod(frame->arg("width")), c.side, 0.01) << "the drawn square, " << c.width << "x" << c.height;
    }
    // This sheet is not put in a host, so the offered space is its only measure.
    AvatarCropSheet fixed(*source, nullptr, {.offered = CropSize{375, 600}});
    EXPECT_DOUBLE_EQ(fixed.cropSize(), 327) << "a space given outright holds";
}

TEST(AvatarCropGeometry, TheOffsetStaysWithinWhatKeepsTheSquareCovered) {
    struct Case {
        const char* name;
        CropSize photo;
        double scale;
        CropSize asked, got;
    };
    // The photo's short side fills the 300 square at zoom 1, and the bound on each axis is half of
    // what sticks out. A 400 by 300 photo may move 50 sideways and 0 up or down; at zoom 2 it is
    // 800 by 600 and the bounds are 250 and 150.
    const std::vector<Case> table = {
        {"landscape, sideways", {400, 300}, 1, {80, 0}, {50, 0}},
        {"landscape, up and down", {400, 300}, 1, {-10, 90}, {-10, 0}},
        {"portrait", {300, 400}, 1, {90, -90}, {0, -50}},
        {"square at zoom 1", {500, 500}, 1, {30, -30}, {0, 0}},
        {"square at zoom 2", {500, 500}, 2, {200, -30}, {150, -30}},
        {"landscape at zoom 2", {400, 300}, 2, {300, -200}, {250, -150}},
    };
    for (const auto& c : table) {
        const AvatarCropGeometry g{c.photo};
        EXPECT_EQ(g.clamped(c.asked, 300, c.scale), c.got) << c.name;
    }
    // The display size leaves the zoom out. The short side is already 300 here, so both sizes come
    // back unchanged.
    EXPECT_EQ((AvatarCropGeometry{{400, 300}}.displaySize(300)), (CropSize{400, 300}));
    EXPECT_EQ((AvatarCropGeometry{{300, 400}}.displaySize(300)), (CropSize{300, 400}));
}

TEST(AvatarCropGeometry, DragAndPinchSequencesMoveAndZoomWithinTheBounds) {
    const AvatarCropGeometry landscape{{400, 300}};
    // For a drag, x and y are the whole movement since it began; for a pinch, x is the factor and
    // y is unused. The other fields are the state expected after the step: what is in effect, and
    // what was committed when a gesture last ended.
    struct Step {
        char kind;  // 'd' drag change, 'D' drag end, 'p' pinch change, 'P' pinch end
        double x, y;
        double scale, lastScale;
        CropSize offset, lastOffset;
    };
    // A drag is added to the committed offset and then clamped, so in the first flow 80 stops at
    // 50 and a later 40 is simply 40; after the commit, 40 - 100 = -60 stops at -50. In the third,
    // a pinch of 0.5 takes zoom 2 to 1, where 200 sideways shrinks to 50 and -100 to 0.
    const std::vector<std::vector<Step>> flows = {
        // Past the bound and back: the photo waits at the bound.
        {{'d', 80, 0, 1, 1, {50, 0}, {0, 0}},
         {'d', 60, 0, 1, 1, {50, 0}, {0, 0}},
         {'d', 40, 0, 1, 1, {40, 0}, {0, 0}},
         {'D', 0, 0, 1, 1, {40, 0}, {40, 0}},
         {'d', -100, 30, 1, 1, {-50, 0}, {40, 0}}},
        // A pinch zooms from the committed zoom, within 1..4; its end commits what is in effect.
        {{'p', 1.5, 0, 1.5, 1, {0, 0}, {0, 0}},
         {'p', 5, 0, 4, 1, {0, 0}, {0, 0}},
         {'p', 0.5, 0, 1, 1, {0, 0}, {0, 0}},
         {'p', 1.5, 0, 1.5, 1, {0, 0}, {0, 0}},
         {'P', 9, 0, 1.5, 1.5, {0, 0}, {0, 0}}},
        // Zooming out pulls the photo back inside while the fingers are down.
        {{'p', 2, 0, 2, 1, {0, 0}, {0, 0}},
         {'P', 0, 0, 2, 2, {0, 0}, {0, 0}},
         {'d', 200, -100, 2, 2, {200, -100}, {0, 0}},
         {'D', 0, 0, 2, 2, {200, -100}, {200, -100}},
         {'p', 0.5, 0, 1, 2, {50, 0}, {200, -100}},
         {'P', 0, 0, 1, 1, {50, 0}, {50, 0}}},
    };
    for (std::size_t f = 0; f < flows.size(); ++f) {
        // State carries over from step to step but not from flow to flow.
        AvatarCropState s;
        s.clampOffset(landscape, 300);
        for (std::size_t i = 0; i < flows[f].size(); ++i) {
            const auto& step = flows[f][i];
            switch (step.kind) {
            case 'd': s.dragChanged(landscape, 300, {step.x, step.y}); break;
            case 'D': s.dragEnded(landscape, 300); break;
            case 'p': s.pinchChanged(landscape, 300, step.x); break;
            // Ending a pinch takes no factor, so the 9 in the second flow has no effect and the
            // zoom stays at 1.5.
            case 'P': s.pinchEnded(landscape, 300); break;
            }
            const AvatarCropState want{step.scale, step.lastScale, step.offset, step.lastOffset};
            EXPECT_EQ(s, want) << "flow " << f << " step " << i << " got scale " << s.scale << " offset " << s.offset.width << ","
                               << s.offset.height;
        }
    }
}

TEST(AvatarCropGeometry, TheCropWindowMapsOntoTheCanvas) {
    const AvatarCropGeometry g{{400, 300}};
    auto window = g.cropWindow(300, 1, {0, 0});
    ASSERT_TRUE(window);
    EXPECT_EQ(*window, (CropRect{50, 0, 300, 300})) << "the centred square";
    // The whole photo is placed so that the window fills the canvas. The factor is 512 / 300,
    // which puts x at -50 * 1.70667 = -85.333 and turns the width of 400 into 682.667.
    const auto placed = canvasRect(*window, g.photo, 512);
    EXPECT_NEAR(placed.x, -85.333, 0.001);
    EXPECT_DOUBLE_EQ(placed.y, 0);
    EXPECT_NEAR(placed.width, 682.667, 0.001);
    EXPECT_DOUBLE_EQ(placed.height, 512);
    // At zoom 2 the 300 square covers 150 photo pixels. Moving the photo right by 30 moves the
    // window left by 15, so its centre is 185 and x is 185 - 75 = 110; the -40 gives y as 170 - 75
    // = 95.
    const auto zoomed = *g.cropWindow(300, 2, {30, -40});
    for (auto [got, want] : std::vector<std::pair<double, double>>{{zoomed.x, 110}, {zoomed.y, 95}, {zoomed.width, 150}, {zoomed.height, 150}})
        EXPECT_NEAR(got, want, 1e-9);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN needs cases of its own because ordered comparisons with it are false, so a plain test
    // for zero or less would let it through.
    for (const auto& [photo, side] : std::vector<std::pair<CropSize, double>>{
             {{0, 300}, 300}, {{400, 0}, 300}, {{nan, 300}, 300}, {{400, 300}, 0}, {{400, 300}, -5}, {{400, 300}, nan}})
        EXPECT_FALSE(AvatarCropGeometry{photo}.cropWindow(side, 1, {0, 0})) << photo.width << "x" << photo.height << " side " << side;

    // The order is part of the contract: the upright and the level line at one third, then the
    // same pair at two thirds.
    const auto grid = gridOfThirds({0, 0, 300, 300});
    EXPECT_EQ(grid[0], (CropSegment{{100, 0}, {100, 300}}));
    EXPECT_EQ(grid[1], (CropSegment{{0, 100}, {300, 100}}));
    EXPECT_EQ(grid[2], (CropSegment{{200, 0}, {200, 300}}));
    EXPECT_EQ(grid[3], (CropSegment{{0, 200}, {300, 200}}));
}

TEST(AvatarCrop, TheJPEGHoldsTheCropSquareAtTheCanvasScale) {
    const auto photo = banded(400, 300, 50);
    AvatarCropState centred;
    // The last argument multiplies the canvas, 512 * 2 = 1024. The default state frames x 50 to
    // 349, just inside the red edges.
    auto jpeg = croppedAvatarJPEG(photo, 300, centred, 2);
    ASSERT_TRUE(jpeg);
    auto out = media::decodeImage(*jpeg);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 1024);
    EXPECT_EQ(out->height, 1024);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{4, 4}, {1019, 4}, {512, 512}, {4, 1019}, {1019, 1019}})
        EXPECT_TRUE(isGreen(*out, x, y)) << "the middle of the photo, corners included: " << x << "," << y;

    // Moved right to the bound, the window shows the left edge's red.
    AvatarCropState moved;
    // The drag of 80 stops at 50, so the window starts at x 0 and its 50 red columns cover 50 *
    // 512 / 300 = 85 pixels of the output: x 20 is red and x 120 green.
    moved.dragChanged(AvatarCropGeometry{{400, 300}}, 300, {80, 0});
    auto shifted = media::decodeImage(*croppedAvatarJPEG(photo, 300, moved, 1));
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->width, 512);
    EXPECT_TRUE(isRed(*shifted, 20, 256));
    EXPECT_TRUE(isGreen(*shifted, 120, 256));

    EXPECT_FALSE(croppedAvatarJPEG(photo, 0, centred, 2)) << "no square";
    EXPECT_FALSE(croppedAvatarJPEG(media::Image{}, 300, centred, 2)) << "no photo";
}

TEST(AvatarCropSource, APickedPictureIsDecodedUprightWithAPreview) {
    const auto wide = banded(40, 20, 5);
    const auto jpeg = *media::encodeJpeg(wide, 0.9);
    auto upright = AvatarCropSource::make(jpeg);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->image->width, 40);
    EXPECT_FALSE(upright->preview->empty());

    // Orientation 6 stands for a quarter turn, so 40 by 20 has to come out as 20 by 40.
    auto turned = AvatarCropSource::make(test::withExifOrientation(jpeg, 6));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->image->width, 20) << "the orientation tag is applied";
    EXPECT_EQ(turned->image->height, 40);
    EXPECT_NE(turned->id, upright->id) << "every pick is a fresh sheet";

    // At 2000 wide the photo is over the preview's 1024, so the two copies can be told apart by
    // their widths.
    auto big = AvatarCropSource::make(*media::encodeJpeg(banded(2000, 1000, 10), 0.8));
    ASSERT_TRUE(big);
    auto preview = media::decodeImage(*big->preview);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 1024) << "the preview is a smaller copy";
    EXPECT_EQ(big->image->width, 2000) << "the crop works on the whole photo";

    // Unreadable and empty input both yield no source, so there is nothing to build a sheet from.
    EXPECT_FALSE(AvatarCropSource::make(bytesOf("not a picture")));
    EXPECT_FALSE(AvatarCropSource::make({}));
}

} // namespace
