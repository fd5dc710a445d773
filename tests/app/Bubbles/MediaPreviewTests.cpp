/*
 * Drives the full-screen picture viewer through a test host: which pages it builds from messages,
 * and how it swipes, zooms, closes, saves and shares. The fixture holds a screen with four photo
 * messages and the second one tapped, so a new host opens at "2 / 4". Tests read the state back
 * from node identifiers, modifiers and the screen's dismiss count. Time moves only when a test
 * advances the host, and sharing goes through a target that waits until the test lets it finish.
 * The share target and the pictures directory are global settings, so the tests that change them
 * put them back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/FullscreenMediaPreview.hpp"
#include "app/Conversation/Bubbles/MediaPreviewItems.hpp"
#include "app/Conversation/Bubbles/NativeMediaPagePreview.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/media/Image.hpp"
#include "platform/async/Promise.hpp"
#include "platform/photos/PhotoLibrary.hpp"
#include "platform/share/ShareTarget.hpp"
#include "tests/app/Bubbles/BubbleFixtures.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::bubbletest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Joins id and title of each page into one string, so that a whole list of pages is compared in a
// single check and a failure prints both.
std::vector<std::string> keys(const MediaPreviewPages& p) {
    std::vector<std::string> out;
    for (auto& i : p.items) out.push_back(i.id + "|" + i.title);
    return out;
}

// The two optional arguments decide which picture the viewer can find: full local data, only a
// thumbnail, or nothing, which ends in a placeholder page.
ChatMessage photoWith(std::int64_t id, std::optional<Bytes> local, std::optional<Bytes> thumb = std::nullopt) {
    auto m = message(id, MessageKind::photo);
    m.localPhotoData = std::move(local);
    m.photoStrippedThumb = std::move(thumb);
    return m;
}

ChatMessage albumWith(std::int64_t id, std::vector<Bytes> photos) {
    auto m = message(id, MessageKind::photoAlbum);
    m.localAlbumPhotoData = std::move(photos);
    return m;
}

// A share target that holds each share until the test releases it, then ends it as told.
class HeldShareTarget final : public share::ShareTarget {
public:
    std::optional<share::SharedFile> shared;
    // Read after the release, so it can be set at any moment before that; empty means the share
    // succeeds.
    std::string failure;
    Task<void> share(share::SharedFile file) override {
        shared = std::move(file);
        // Each share gets a new promise, so a release made before it cannot end it early. The
        // failure test relies on this: its first case releases a target that was never asked to
        // share.
        held_ = Promise<bool>();
        // The coroutine waits on its own copy, while release() fulfils the member; both stand for
        // the same promise.
        auto held = held_;
        auto waiting = held.wait();
        co_await std::move(waiting);
        if (!failure.empty()) throw share::ShareError(failure);
    }
    void release() { held_.fulfil(true); }

private:
    Promise<bool> held_;
};

class PreviewScreen : public Component {
public:
    ChatMessage tapped;
    std::vector<ChatMessage> media;
    std::shared_ptr<ConversationStore> store;
    // Counts the requests to close. The screen does not take the viewer away, so a test can go on
    // using it after a dismissal.
    int dismissed = 0;
    View body() override {
        return FullscreenMediaPreview::make({tapped, media, store, [this] { ++dismissed; }});
    }
};

struct PreviewTest : ::testing::Test, convtest::StoreFixture {
    std::shared_ptr<PreviewScreen> screen = std::make_shared<PreviewScreen>();
    void SetUp() override {
        screen->store = makeStore();
        // A 30 by 20 picture, so 3:2. On the 390-wide page it fits at 390x260, which the zoom and
        // window size tests build on.
        screen->tapped = photoWith(2, png(30, 20, 1, 2, 3));
        // One message of each sort: local data, the tapped one, a thumbnail only, and one with no
        // picture at all. Their pages are 1-local, 2-local, 3-thumb and 4-placeholder.
        screen->media = {photoWith(1, png(20, 30, 9, 9, 9)), screen->tapped, photoWith(3, std::nullopt, png(8, 8)),
                         photoWith(4, std::nullopt)};
    }
    static std::string counter(TestHost& host) { return host.get(Query::byId("PreviewCounter")).text.str(); }
    // Gives the id of the first visible picture without its prefix "MediaPage-", which is 10
    // characters long, or an empty string when no picture is visible.
    static std::string page(TestHost& host) {
        for (auto* n : host.host().visibleNodes())
            if (n->accessibilityId.starts_with("MediaPage-")) return n->accessibilityId.substr(10);
        return {};
    }
};

} // namespace

TEST(MediaPreviewItems, PagesComeFromWhatTheMessagesCarry) {
    const auto a = png(10, 10), b = png(12, 10);
    struct Case {
        const char* name;
        ChatMessage tapped;
        std::vector<ChatMessage> media;
        std::vector<std::string> pages;
        int start;
    };
    // A tapped album shows only its own photos and ignores the other messages. The ids keep the
    // place in the album, so with the second photo broken the pages are album-0 and album-2. When
    // a single photo is tapped, an album among the messages takes one placeholder page, even if it
    // has photos. For a photo, local data that cannot be decoded gives way to the thumbnail, and
    // then to the placeholder.
    const std::vector<Case> cases = {
        {"a tapped album spreads into its decodable photos",
         albumWith(5, {a, notAPicture(), b}),
         {photoWith(1, a), albumWith(5, {a, notAPicture(), b})},
         {"5-album-0|图片合集", "5-album-2|图片合集"},
         0},
        {"an album of broken photos is one placeholder", albumWith(5, {notAPicture()}), {}, {"5-placeholder|图片"}, 0},
        {"a photo among photos and albums",
         photoWith(2, std::nullopt, b),
         {photoWith(1, a), photoWith(2, std::nullopt, b), albumWith(5, {a, b}), message(6, MessageKind::photoAlbum)},
         {"1-local|图片", "2-thumb|图片", "5-placeholder|图片合集", "6-placeholder|图片合集"},
         1},
        {"broken local data falls to the thumbnail", photoWith(3, notAPicture(), a), {}, {"3-thumb|图片"}, 0},
        {"no media messages: the tapped one alone", photoWith(3, std::nullopt), {}, {"3-placeholder|图片"}, 0},
        {"a tapped message not among them opens the first", photoWith(9, a), {photoWith(1, a), photoWith(2, b)},
         {"1-local|图片", "2-local|图片"}, 0},
    };
    for (const auto& c : cases) {
        auto pages = makePreviewItems(c.tapped, c.media);
        EXPECT_EQ(keys(pages), c.pages) << c.name;
        // The start index is the tapped message's place among the pages, or 0 when it is not
        // there.
        EXPECT_EQ(pages.initialIndex, c.start) << c.name;
    }
}

TEST(MediaPreviewItems, PlaceholderIsABlackPictureWithTheSymbol) {
    Picture p = placeholderImage();
    EXPECT_EQ(p.size, (PixelSize{640, 900}));
    // Decoding the bytes proves they are a real picture file and not only a declared size.
    auto image = media::decodeImage(*p.bytes);
    ASSERT_TRUE(image);
    // Reads the first of the four channels of a pixel, with rows of 640 pixels. That is enough
    // here, since everything drawn is a shade between black and white.
    auto pixel = [&](int x, int y) { return image->rgba[(static_cast<std::size_t>(y) * 640 + x) * 4]; };
    EXPECT_EQ(pixel(10, 10), 0);
    // The symbol's square starts at (279, 409) and is 82 wide, which centres it in 640x900. The
    // point lies 2 pixels inside its left edge at half its height, and 0.62 * 255 rounds to 158.
    EXPECT_EQ(pixel(279 + 2, 409 + 41), 158) << "the symbol's frame, white at 0.62 over black";
    EXPECT_EQ(pixel(270, 450), 0) << "nothing outside the symbol's square";
}

TEST_F(PreviewTest, PagesSwipeAndTheCounterFollows) {
    TestHost host(screen);
    EXPECT_EQ(counter(host), "2 / 4");
    EXPECT_EQ(page(host), "2-local");
    const auto pager = Query::byId("NativeMediaPagePreview");

    // A drag is given as start x, start y, and then the distance moved across and down. The page
    // is 390 wide, so a swipe has to pass 195 to turn it.
    host.drag(pager, {300, 400, -150, 0});
    EXPECT_EQ(counter(host), "2 / 4") << "let go before half-way";
    host.drag(pager, {300, 400, -250, 10});
    EXPECT_EQ(counter(host), "3 / 4");
    EXPECT_EQ(page(host), "3-thumb");
    host.drag(pager, {300, 400, -250, 0});
    host.drag(pager, {300, 400, -250, 0});
    EXPECT_EQ(counter(host), "4 / 4") << "no wrap-around past the last";
    EXPECT_EQ(host.get(Query::byText("图片")).text, "图片");
    // Four swipes for three steps back: the last one finds no page before the first and changes
    // nothing.
    for (int i = 0; i < 4; ++i) host.drag(pager, {50, 400, 250, 0});
    EXPECT_EQ(counter(host), "1 / 4");
}

TEST_F(PreviewTest, PagesFollowTheFingerAndSettleOnAPageOrBack) {
    TestHost host(screen);
    const auto pager = Query::byId("NativeMediaPagePreview");
    // The horizontal offset a page is drawn at, read from its offset modifier. The page in front
    // sits at 0 and its neighbours at 402 either way, the 390 of the page plus a gap of 12.
    auto x = [&](const std::string& page) { return std::stod(host.get(Query::byId("PreviewPage-" + page)).mod("offset")->arg("x")); };
    EXPECT_DOUBLE_EQ(x("2-local"), 0);
    EXPECT_DOUBLE_EQ(x("1-local"), -402) << "the page before waits a gap to the left";
    EXPECT_DOUBLE_EQ(x("3-thumb"), 402);
    EXPECT_FALSE(host.exists(Query::byId("PreviewPage-4-local"))) << "only the neighbours are drawn";

    host.dragChange(pager, {300, 400, -120, 8});
    EXPECT_DOUBLE_EQ(x("2-local"), -120);
    EXPECT_DOUBLE_EQ(x("3-thumb"), 282);
    // Each change gives the whole distance since the drag began, not the step since the last one,
    // so the page stands at -160 and not at -280.
    host.dragChange(pager, {300, 400, -160, 8});
    EXPECT_DOUBLE_EQ(x("2-local"), -160);
    host.dragEnd(pager, {300, 400, -160, 8});
    EXPECT_DOUBLE_EQ(x("2-local"), 0) << "let go before half-way: back";
    EXPECT_EQ(counter(host), "2 / 4");

    host.dragChange(pager, {300, 400, -230, 0});
    host.dragEnd(pager, {300, 400, -230, 0});
    EXPECT_EQ(counter(host), "3 / 4");
    EXPECT_DOUBLE_EQ(x("3-thumb"), 0);
    // After the turn the places are counted from the new page, so the old one now waits 402 to the
    // left.
    EXPECT_DOUBLE_EQ(x("2-local"), -402);

    host.drag(pager, {300, 400, 250, 0});
    host.drag(pager, {300, 400, 250, 0});
    EXPECT_EQ(counter(host), "1 / 4");
    host.dragChange(pager, {50, 400, 90, 0});
    EXPECT_DOUBLE_EQ(x("1-local"), 30) << "nothing before the first page: it gives a third";
    host.dragEnd(pager, {50, 400, 90, 0});
    EXPECT_DOUBLE_EQ(x("1-local"), 0);
}

TEST_F(PreviewTest, DoubleTapZoomsAroundTheTappedSpot) {
    // The 30x20 picture fits the 390-wide page at 390x260; zoomed 2.5 it is 975 wide and still
    // shorter than the page, so only its sideways place follows the tap.
    struct Case {
        const char* name;
        std::optional<TapLocation> at;
        double pictureX;
    };
    // The expected x is the tap times -1.5, from the zoom of 2.5 less the original 1: a tap at 100
    // gives -150. With no spot named, the middle at 195 gives -292.5.
    const Case cases[] = {
        {"left of the middle", TapLocation{100, 422}, -150},
        {"right of the middle", TapLocation{300, 500}, -450},
        {"at the left edge", TapLocation{0, 422}, 0},
        {"no spot named: the middle", std::nullopt, -292.5},
    };
    for (const auto& c : cases) {
        // A new host for each case starts again at zoom 1; on the same host the next double tap
        // would zoom back out.
        TestHost host(screen);
        const auto pager = Query::byId("NativeMediaPagePreview");
        if (c.at) host.doubleTap(pager, *c.at);
        else host.doubleTap(pager);
        auto& picture = host.get(Query::byId("MediaPage-2-local"));
        EXPECT_DOUBLE_EQ(std::stod(picture.mod("frame")->arg("width")), 975) << c.name;
        EXPECT_DOUBLE_EQ(std::stod(picture.mod("offset")->arg("x")), c.pictureX) << c.name;
        // The zoomed picture is 260 * 2.5 = 650 tall, centred in the page of 844.
        EXPECT_DOUBLE_EQ(std::stod(picture.mod("offset")->arg("y")), (844 - 650) / 2.0) << c.name;
    }
}

TEST_F(PreviewTest, PagesTakeTheWindowsSize) {
    TestHost host(screen);
    auto frame = [&](const std::string& id) {
        auto* m = host.get(Query::byId(id)).mod("frame");
        return std::make_pair(std::stod(m->arg("width")), std::stod(m->arg("height")));
    };
    EXPECT_EQ(frame("PreviewPage-2-local"), std::make_pair(390.0, 844.0));
    EXPECT_EQ(frame("MediaPage-2-local"), std::make_pair(390.0, 260.0));
    host.resizeWindow(480, 720);
    EXPECT_EQ(frame("PreviewPage-2-local"), std::make_pair(480.0, 720.0));
    EXPECT_EQ(frame("MediaPage-2-local"), std::make_pair(480.0, 320.0));
    // The next page moves with the new width: 480 plus the gap of 12.
    EXPECT_DOUBLE_EQ(std::stod(host.get(Query::byId("PreviewPage-3-thumb")).mod("offset")->arg("x")), 492);
    // Fitting the width would make the picture about 853 tall, more than the window's 720, so the
    // height decides and the width is 720 * 1.5 = 1080.
    host.resizeWindow(1280, 720);
    EXPECT_EQ(frame("MediaPage-2-local"), std::make_pair(1080.0, 720.0)) << "as tall as the window, a 3:2 picture";
    host.resizeWindow(0, 720);
    EXPECT_EQ(frame("PreviewPage-2-local"), std::make_pair(1280.0, 720.0)) << "no size keeps the one it had";
}

TEST_F(PreviewTest, PullDownClosesOnlyFarEnoughAndNotWhenZoomed) {
    TestHost host(screen);
    const auto pager = Query::byId("NativeMediaPagePreview");
    host.drag(pager, {200, 300, 0, 100});
    EXPECT_EQ(screen->dismissed, 0);
    host.drag(pager, {200, 300, -40, -200});
    EXPECT_EQ(screen->dismissed, 0) << "upwards";
    host.doubleTap(pager);
    host.drag(pager, {200, 300, 0, 200});
    EXPECT_EQ(screen->dismissed, 0) << "a zoomed picture pans";
    // The second double tap goes back to zoom 1, which makes pulling down possible again.
    host.doubleTap(pager);
    host.drag(pager, {200, 300, 10, 130});
    EXPECT_EQ(screen->dismissed, 1);
    // The close button reports through the same callback as the pull, so the count goes from 1 to
    // 2.
    host.tap(Query::byId("PreviewClose"));
    EXPECT_EQ(screen->dismissed, 2);
}

TEST_F(PreviewTest, SingleTapTogglesTheBarsAfterTheDoubleTapInterval) {
    TestHost host(screen);
    const auto pager = Query::byId("NativeMediaPagePreview");
    // A single tap could be the first half of a double tap, so the bars change only once the
    // interval has run out.
    host.tap(pager);
    EXPECT_TRUE(host.exists(Query::byId("PreviewCounter"))) << "not before the interval";
    host.advance(310ms);
    EXPECT_FALSE(host.exists(Query::byId("PreviewCounter")));
    EXPECT_EQ(lastTransactionAnimation(), Animation::easeInOut(0.18));
    host.tap(pager);
    host.advance(310ms);
    EXPECT_TRUE(host.exists(Query::byId("PreviewCounter")));

    // A double tap zooms and does not toggle.
    host.tap(pager);
    // The double tap arrives while the single tap is still waiting and cancels it, so the bars are
    // still there after the interval.
    host.doubleTap(pager);
    host.advance(310ms);
    EXPECT_TRUE(host.exists(Query::byId("PreviewCounter")));
    auto& picture = host.get(Query::byId("MediaPage-2-local"));
    EXPECT_GT(std::stod(picture.mod("frame")->arg("width")), 390 * 2);
}

TEST_F(PreviewTest, SaveWritesThePictureAndSaysWhenItFailed) {
    const fs::path pictures = paths::makeTempDirectory() / "Pictures";
    // A plain file where a folder is expected. No directory can be made beneath it, which makes
    // the first save fail.
    const fs::path blocked = paths::makeTempDirectory() / "file";
    { std::ofstream(blocked) << "x"; }
    TestHost host(screen);

    photos::setPicturesDirectoryOverride(blocked / "Pictures");
    host.tap(Query::byId("PreviewAction-保存"));
    host.runUntil([&] { return host.exists(Query::byId("PreviewAction-保存失败")); });
    EXPECT_TRUE(host.exists(Query::byId("PreviewAction-保存失败")));
    EXPECT_FALSE(host.exists(Query::byId("PreviewAction-已保存")));

    photos::setPicturesDirectoryOverride(pictures);
    // The failed label is still the save button, and tapping it tries again.
    host.tap(Query::byId("PreviewAction-保存失败"));
    host.runUntil([&] { return host.exists(Query::byId("PreviewAction-已保存")); });
    // Cleared before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise let the override reach later tests.
    photos::clearPicturesDirectoryOverride();
    EXPECT_EQ(host.get(Query::byId("PreviewAction-已保存")).children.at(0)->children.at(0)->symbol, "checkmark");
    std::vector<fs::path> saved(fs::directory_iterator(pictures), {});
    ASSERT_EQ(saved.size(), 1u);
    std::ifstream in(saved[0], std::ios::binary);
    // The saved file holds the message's bytes exactly as they were, not a newly encoded picture.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), *screen->tapped.localPhotoData);

    // The saved state stays on every page.
    host.drag(Query::byId("NativeMediaPagePreview"), {300, 400, -250, 0});
    EXPECT_TRUE(host.exists(Query::byId("PreviewAction-已保存")));
}

TEST_F(PreviewTest, ShareForwardAndMoreHandTheCurrentPictureOverWhileTheSheetShows) {
    auto target = std::make_shared<HeldShareTarget>();
    share::setDefaultShareTarget(target);
    TestHost host(screen);
    std::vector<std::string> names;
    // The share button, forward and more all lead to the same sheet and the same target.
    for (const auto& open : {Query::byLabel("分享图片"), Query::byId("PreviewAction-转发"), Query::byId("PreviewAction-更多")}) {
        host.tap(open);
        host.settle();
        // The target is still holding the share, so the sheet can be examined while it is up.
        ASSERT_EQ(host.presented(), std::vector<Presentation::Style>{Presentation::Style::sheet}) << open.describe();
        EXPECT_EQ(*host.get(Query::byId("ImageShareSheet")).more().imageBytes, *screen->tapped.localPhotoData);
        ASSERT_TRUE(target->shared) << open.describe();
        EXPECT_EQ(*target->shared->bytes, *screen->tapped.localPhotoData);
        EXPECT_EQ(target->shared->contentType, "image/png");
        // Kept so that the names of the three shares can be compared after the loop.
        names.push_back(target->shared->fileName);
        target->release();
        host.settle();
        EXPECT_TRUE(host.presented().empty()) << "handed over, the sheet goes";
    }
    EXPECT_TRUE(names[0].starts_with("zunora-") && names[0].ends_with(".png")) << names[0];
    EXPECT_NE(names[0], names[1]) << "every share is a new one";
    EXPECT_NE(names[1], names[2]);

    // On the next page the next picture goes.
    host.drag(Query::byId("NativeMediaPagePreview"), {300, 400, -250, 0});
    host.tap(Query::byLabel("分享图片"));
    host.settle();
    ASSERT_TRUE(target->shared);
    // The third message has only a thumbnail, so the thumbnail's bytes are what gets shared.
    EXPECT_EQ(*target->shared->bytes, *screen->media[2].photoStrippedThumb);
    target->release();
    host.settle();
    share::setDefaultShareTarget(nullptr);
}

TEST_F(PreviewTest, AShareThatFailsClosesItsSheet) {
    struct Case {
        const char* name;
        std::shared_ptr<share::ShareTarget> target;
    };
    auto refusing = std::make_shared<HeldShareTarget>();
    refusing->failure = "the page went away";
    // With no target at all the share fails by itself; with the refusing one it fails only after
    // the release.
    const std::vector<Case> cases = {{"nothing to share with", nullptr}, {"the target fails", refusing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        share::setDefaultShareTarget(c.target);
        // Made anew for each case, so that the count of one failure line belongs to this case
        // alone.
        test::LogCapture log;
        TestHost host(screen);
        host.tap(Query::byLabel("分享图片"));
        host.settle();
        refusing->release();
        host.settle();
        EXPECT_TRUE(host.presented().empty());
        EXPECT_EQ(log.countStartingWith("[MediaPreview] share failed: "), 1u);
        EXPECT_FALSE(log.contains("zunora-")) << "nothing about the file in the log";
    }
    share::setDefaultShareTarget(nullptr);
}
