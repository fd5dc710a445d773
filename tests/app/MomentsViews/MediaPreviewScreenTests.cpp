/*
 * Checks the media preview in two ways: the plain mapping from a post's media to preview pages,
 * and the mounted screen driven by taps and drags. The mounted tests share one opener, which holds
 * the open flag and counts close calls, so they can tell that the callback ran and that the
 * preview gave way to the feed. Gestures settled by a timer need the host's time advanced by hand
 * before their effect is checked.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/Moments/MomentMediaPreviewScreen.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;
using namespace std::chrono_literals;

namespace {

// Flattens each page to `id|title|picture` or `id|title|symbol:label`, so one comparison covers
// the whole list and its order. The bytes of a picture page are not compared.
std::vector<std::string> pageKeys(const std::vector<MomentPreviewPage>& pages) {
    std::vector<std::string> out;
    for (const auto& p : pages)
        out.push_back(p.item.id + "|" + p.item.title + "|" + (p.isPlaceholder ? p.placeholderSymbol + ":" + p.placeholderLabel : "picture"));
    return out;
}

// An opener: shows the preview while its selection is set, as the feed page does.
struct Opener : Component {
    std::vector<MomentTileMedia> media;
    int start = 0;
    std::optional<std::string> title;
    State<bool> open{true};
    int closes = 0;
    View body() override {
        if (!*open) return Text("feed");
        // The close callback holds a bare `this`, so the opener has to outlive the screen; the
        // fixture's shared pointer sees to that.
        return MomentMediaPreviewScreen::make({media, start, title, [this] {
                                                   ++closes;
                                                   open = false;
                                               }});
    }
};

} // namespace

TEST(MomentMediaPreviewItems, PicturesOnlyFromLocalBytesElsePlaceholderCards) {
    const auto picture = png(6, 8);
    struct Case {
        const char* name;
        std::vector<MomentTileMedia> media;
        std::optional<std::string> title;
        std::vector<std::string> pages;
    };
    // A label is the item's place among all pages, counted from 1: `b` is the first placeholder
    // but sits second, so it reads `photo:2`. An empty caption counts as none, which is why `v2`
    // reads 2. `v1` carries a picture that would decode and still gets a card.
    const Case cases[] = {
        {"no media: one empty page", {}, "ignored", {"empty|图片|photo:1"}},
        {"local picture, server image, broken bytes",
         {{"a", false, std::nullopt, {}, picture}, {"b", false, std::nullopt, {}, {}}, {"c", false, std::nullopt, {}, garbage()}},
         std::nullopt,
         {"a|图片|picture", "b|图片|photo:2", "c|图片|photo:3"}},
        {"videos never show their bytes; a caption replaces the position",
         {{"v1", true, "0:10", "海边", picture}, {"v2", true, std::nullopt, "", {}}},
         std::nullopt,
         {"v1|视频|play.circle.fill:海边", "v2|视频|play.circle.fill:2"}},
        {"a title holds for every page", {{"a", false, std::nullopt, {}, picture}, {"v", true, std::nullopt, {}, {}}}, "春游",
         {"a|春游|picture", "v|春游|play.circle.fill:2"}},
    };
    for (const auto& c : cases) {
        auto pages = MomentMediaPreviewScreen::makePreviewItems(c.media, c.title);
        EXPECT_EQ(pageKeys(pages), c.pages) << c.name;
        for (const auto& p : pages) {
            if (p.isPlaceholder) {
                EXPECT_EQ(p.item.image.size, (PixelSize{900, 1200})) << c.name;
            }
        }
    }
}

// Five pictures, `m0` to `m4`, opened at index 2, leave two pages to swipe to on either side.
struct MomentPreviewTest : ::testing::Test {
    std::shared_ptr<Opener> opener = std::make_shared<Opener>();
    const Query pager = Query::byId("NativeMediaPagePreview");
    void SetUp() override {
        for (int i = 0; i < 5; ++i) opener->media.push_back({"m" + std::to_string(i), false, std::nullopt, {}, png(40, 30)});
        opener->start = 2;
    }
    static std::string counter(TestHost& host) { return textOf(host, "MomentPreviewCounter"); }
};

TEST_F(MomentPreviewTest, OpensAtTheTappedItemAndPagesWithoutWrapping) {
    TestHost host(opener);
    EXPECT_TRUE(host.exists(Query::byId("MomentMediaPreviewScreen")));
    EXPECT_EQ(counter(host), "3 / 5");
    EXPECT_TRUE(host.exists(Query::byId("MediaPage-m2")));
    host.drag(pager, {300, 400, -250, 0});
    EXPECT_EQ(counter(host), "4 / 5");
    host.drag(pager, {300, 400, -100, 0});
    EXPECT_EQ(counter(host), "4 / 5") << "an abandoned swipe changes nothing";
    // From page 4 the first swipe reaches page 5; the other two push against the end.
    for (int i = 0; i < 3; ++i) host.drag(pager, {300, 400, -250, 0});
    EXPECT_EQ(counter(host), "5 / 5");
    // Four swipes lead from page 5 back to 1, and two more would show a wrap to the last page.
    for (int i = 0; i < 6; ++i) host.drag(pager, {50, 400, 250, 0});
    EXPECT_EQ(counter(host), "1 / 5");
    EXPECT_EQ(textOf(host, "MomentPreviewTitle"), "图片");
}

TEST_F(MomentPreviewTest, TapTogglesTheBarsAndDoubleTapZoomsWithoutToggling) {
    TestHost host(opener);
    host.tap(pager);
    EXPECT_TRUE(host.exists(Query::byId("MomentPreviewCounter"))) << "not before the double-tap interval";
    host.advance(310ms);
    EXPECT_FALSE(host.exists(Query::byId("MomentPreviewCounter")));
    host.tap(pager);
    host.advance(310ms);
    EXPECT_TRUE(host.exists(Query::byId("MomentPreviewCounter")));

    // Time runs past the interval again, so a single tap left over from the pair would have hidden
    // the counter by now.
    host.doubleTap(pager);
    host.advance(310ms);
    EXPECT_TRUE(host.exists(Query::byId("MomentPreviewCounter")));
    EXPECT_GT(frameArg(host.get(Query::byId("MediaPage-m2")), "width"), 390 * 2);
    // The same pull on an unzoomed page would close it, since 150 points are enough there.
    host.drag(pager, {200, 300, 0, 200});
    EXPECT_EQ(opener->closes, 0) << "a zoomed page pans, never closes";
    host.doubleTap(pager);
    EXPECT_LE(frameArg(host.get(Query::byId("MediaPage-m2")), "width"), 390);
}

TEST_F(MomentPreviewTest, PullingDownFarEnoughOrTheCloseButtonClosesAndClearsTheOpener) {
    struct Case {
        const char* name;
        double dy;
        bool closes;
    };
    // The opener is shared by the rounds and the last one leaves it closed, so flag and count are
    // reset before each new host.
    for (const auto& c : {Case{"100 points springs back", 100, false}, Case{"upwards", -200, false}, Case{"150 points closes", 150, true}}) {
        opener->open = true;
        opener->closes = 0;
        TestHost host(opener);
        host.drag(pager, {200, 300, 5, c.dy});
        EXPECT_EQ(opener->closes, c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(host.exists(Query::byText("feed")), c.closes) << c.name;
    }
    opener->open = true;
    opener->closes = 0;
    TestHost host(opener);
    host.tap(Query::byLabel("关闭预览"));
    EXPECT_EQ(opener->closes, 1);
    EXPECT_TRUE(host.exists(Query::byText("feed")));
}

TEST_F(MomentPreviewTest, PlaceholderPagesShowTheirMarkAndLabel) {
    // Neither item has bytes or a caption with text, so both pages fall back to their position as
    // label.
    opener->media = {{"v", true, std::nullopt, "", {}}, {"i", false, std::nullopt, "", {}}};
    opener->start = 0;
    TestHost host(opener);
    EXPECT_EQ(textOf(host, "MomentPreviewTitle"), "视频");
    EXPECT_TRUE(host.exists(Query::bySymbol("play.circle.fill")));
    EXPECT_EQ(textOf(host, "MomentPreviewPlaceholderLabel"), "1");
    host.drag(pager, {300, 400, -250, 0});
    EXPECT_EQ(textOf(host, "MomentPreviewTitle"), "图片");
    EXPECT_TRUE(host.exists(Query::bySymbol("photo")));
    EXPECT_EQ(textOf(host, "MomentPreviewPlaceholderLabel"), "2");
    // The bottom actions are drawn and do nothing.
    for (const char* action : {"MomentPreviewAction-转发", "MomentPreviewAction-保存", "MomentPreviewAction-更多"}) {
        host.tap(Query::byId(action));
        EXPECT_EQ(counter(host), "2 / 2") << action;
    }
    // Read after all three action taps, so it covers each of them.
    EXPECT_EQ(opener->closes, 0);
}
