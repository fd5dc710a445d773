/*
 * Tests the video feed's views in three settings of growing size. The empty view is mounted alone
 * with its inputs set by hand. The pages are mounted in the pager harness over a real store and a
 * scripted service, so likes, playback rate and phase can be driven and read without a server. The
 * screen tests use the fake server world, where the screen makes its own store and loads the feed
 * over the session.
 */
#include <gtest/gtest.h>

#include "app/App/MainTabShell.hpp"
#include "app/VideoFeed/VideoFeedScreen.hpp"
#include "app/VideoFeed/VideoUploadScreen.hpp"
#include "tests/app/Shell/ShellFixture.hpp"
#include "tests/app/VideoFeed/FakeFeedService.hpp"
#include "tests/app/VideoFeed/PagerHarness.hpp"

namespace zuno {
namespace {

using namespace video_test;
using namespace ui;
using Phase = VideoPlaybackPhase;

// Mounts the empty view on its own. Its inputs are plain fields, so they are set before the host
// is built.
struct EmptyViewHost : Component {
    std::optional<std::string> error;
    bool loading = false;
    View body() override { return VideoDiscoveryEmptyView(error, loading).accessibilityIdentifier("VideoFeedScreen"); }
};

TEST(VideoFeedScreenViews, TheEmptyViewShowsProgressTitleAndTheErrorOrTheHint) {
    // Shown as the subtitle whenever there is no error to show instead.
    const std::string hint = "关注朋友后，这里会优先展示他们发布的视频。";
    struct Case {
        std::optional<std::string> error;
        bool loading;
        std::string title, subtitle;
    };
    // The four combinations show that the two inputs act separately: loading picks the title, the
    // error picks the subtitle. An error during loading therefore appears under 正在加载视频.
    const Case cases[] = {
        {std::nullopt, false, "暂无视频", hint},
        {std::nullopt, true, "正在加载视频", hint},
        {"video_client_unavailable", true, "正在加载视频", "video_client_unavailable"},
        {"video_client_unavailable", false, "暂无视频", "video_client_unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.subtitle);
        auto host = std::make_shared<EmptyViewHost>();
        host->error = c.error;
        host->loading = c.loading;
        TestHost t(host);
        ASSERT_TRUE(t.exists(Query::byId("VideoFeedScreen")));
        EXPECT_TRUE(t.exists(Query::byText(c.title)));
        EXPECT_TRUE(t.exists(Query::byText(c.subtitle)));
        // Spinner and symbol exclude each other: exactly one is drawn, depending on `loading`.
        EXPECT_EQ(t.exists(Query::byKind(Kind::progress)), c.loading);
        EXPECT_EQ(t.exists(Query::bySymbol("play.rectangle.stack.fill")), !c.loading);
        EXPECT_TRUE(t.exists(Query::byText("热门")));
        EXPECT_TRUE(t.exists(Query::byText("关注")));
    }
}

// A mounted pager with its store and service kept at hand, so a test can act on the views and read
// the effect on either.
struct Paged {
    std::shared_ptr<VideoFeedStore> store;
    std::shared_ptr<FakeFeedService> service = std::make_shared<FakeFeedService>();
    std::unique_ptr<TestHost> t;
    explicit Paged(std::vector<ShortVideo> list, VideoPageOptions options = {})
        : store(std::make_shared<VideoFeedStore>(std::move(list))) {
        // The service is ready by now, since default member initializers run before the
        // constructor body.
        store->setService(service);
        auto harness = std::make_shared<PagerHarness>(store);
        // Set before the host is built, because the pages take their options when the harness
        // draws its body.
        harness->options = options;
        t = std::make_unique<TestHost>(harness);
        t->settle();
    }
};

TEST(VideoPageView, DrawsAuthorCaptionCountsAndTheFixedBar) {
    // The sample list opens on entry 4001, the page the tests below address.
    Paged p(VideoFeedStore::sampleVideos());
    ASSERT_TRUE(p.t->exists(page(4001))) << p.t->dump();
    EXPECT_TRUE(p.t->exists(Query::byText("@张三")));
    EXPECT_TRUE(p.t->exists(Query::byText("32000"))) << "five digits, no separator";
    EXPECT_TRUE(p.t->exists(Query::byText("528")));
    EXPECT_TRUE(p.t->exists(Query::bySymbol("heart")));
    EXPECT_FALSE(p.t->exists(Query::bySymbol("heart.fill")));
    EXPECT_TRUE(p.t->exists(Query::bySymbol("bubble.right")));
    auto& caption = p.t->get(Query::byText("周末爬山好开心 #户外"));
    ASSERT_NE(caption.mod("lineLimit"), nullptr);
    EXPECT_EQ(caption.mod("lineLimit")->arg("max"), "2");
    auto& bar = p.t->get(Query::byKind(Kind::progress));
    // A fixed value, compared exactly; no playback has to run for it.
    EXPECT_EQ(bar.more().progressValue, 0.35);
    EXPECT_FALSE(p.t->exists(Query::byId("LockedVideoState")));

    // The identifier is the id in decimal, whatever the id.
    Paged seven({ShortVideo{7, "a", "d", "", std::nullopt}});
    EXPECT_TRUE(seven.t->exists(Query::byId("VideoPage-7")));
}

TEST(VideoPageView, TheLockedNoticeShowsExactlyWhileTheKeyWasRefused) {
    // The loop includes the phases around the refusal, so fetching a key, for example, must not
    // show the notice yet.
    for (auto phase : {Phase::idle, Phase::loadingPlaylist, Phase::fetchingKey, Phase::buffering, Phase::playing, Phase::paused,
                       Phase::seeking, Phase::ended, Phase::failedSkip}) {
        SCOPED_TRACE(std::string(rawValue(phase)));
        // A new store and pager for each phase, so no notice is carried over from the one before.
        Paged p(VideoFeedStore::sampleVideos());
        // Written straight into the store, which spares the test a player; the settle then redraws
        // the page.
        p.store->phase = phase;
        p.t->settle();
        const bool locked = phase == Phase::failedSkip;
        EXPECT_EQ(p.t->exists(Query::byId("LockedVideoState")), locked);
        if (locked) {
            EXPECT_TRUE(p.t->exists(Query::bySymbol("lock.fill")));
            EXPECT_TRUE(p.t->exists(Query::byText("您不可见此视频")));
        }
    }
}

TEST(VideoPageView, ADoubleTapOrTheHeartLikesOnceAndShareAndMusicDoNothing) {
    // Both gestures go through the same checks with a fresh store, so the like made by one does
    // not hide a fault in the other.
    for (bool byHeart : {false, true}) {
        SCOPED_TRACE(byHeart ? "heart" : "double tap");
        Paged p(VideoFeedStore::sampleVideos());
        if (byHeart) ASSERT_TRUE(p.t->tap(Query::byId("VideoLike-4001")));
        else ASSERT_TRUE(p.t->doubleTap(page(4001)));
        // Lets the like's task finish first, then redraws; the scripted service answers at once
        // because no gate is set.
        runUntilIdle();
        p.t->settle();
        EXPECT_TRUE(p.t->exists(Query::bySymbol("heart.fill")));
        // The sample count of 32000 plus this one like.
        EXPECT_TRUE(p.t->exists(Query::byText("32001")));
        // Liked already: nothing more.
        p.t->doubleTap(page(4001));
        // Tried both ways after the like: the count must stay at 32001 and the service must have
        // heard 4001 once.
        p.t->tap(Query::byId("VideoLike-4001"));
        runUntilIdle();
        p.t->settle();
        EXPECT_TRUE(p.t->exists(Query::byText("32001")));
        EXPECT_EQ(p.service->likes, (std::vector<std::int64_t>{4001}));
    }
    Paged p(VideoFeedStore::sampleVideos());
    // Any write to the store would move this count, so equality after two accepted taps shows that
    // the buttons change nothing there.
    const auto changes = p.store->changeCount();
    EXPECT_TRUE(p.t->tap(Query::byLabel("分享")));
    EXPECT_TRUE(p.t->tap(Query::byLabel("音乐")));
    EXPECT_EQ(p.store->changeCount(), changes);
}

TEST(VideoPageView, AHeldPressPlaysAtDoubleSpeedUntilItLetsGo) {
    // With a limit of 0.2 s a hold of 0.1 s is refused and one of exactly 0.2 s counts, so the
    // limit itself is included.
    Paged p(VideoFeedStore::sampleVideos(), VideoPageOptions{.longPressSeconds = 0.2});
    EXPECT_FALSE(p.t->longPressHold(page(4001), 0.1));
    EXPECT_EQ(p.store->playbackRate.get(), 1.0);
    EXPECT_TRUE(p.t->longPressHold(page(4001), 0.2));
    EXPECT_EQ(p.store->playbackRate.get(), 2.0);
    // Letting go puts the rate back from 2.0 to 1.0; without this the video would stay at double
    // speed.
    EXPECT_TRUE(p.t->longPressRelease(page(4001)));
    EXPECT_EQ(p.store->playbackRate.get(), 1.0);

    // The hold is the page's parameter.
    Paged slow(VideoFeedStore::sampleVideos(), VideoPageOptions{.longPressSeconds = 0.6});
    // 0.3 s would have been enough on the page above, but falls short of this page's 0.6 s.
    EXPECT_FALSE(slow.t->longPressHold(page(4001), 0.3));
    EXPECT_EQ(slow.store->playbackRate.get(), 1.0);
}

TEST(VideoUploadScreenView, GoesFromDraftStraightToReadyAndAddsAnEntryEachTime) {
    // Starts with entries 100 and 101, so the sizes below go from 2 to 3 to 4.
    auto store = std::make_shared<VideoFeedStore>(entries(2));
    TestHost t(std::make_shared<VideoUploadScreen>(store));
    ASSERT_TRUE(t.exists(Query::byId("VideoUploadScreen")));
    EXPECT_TRUE(t.exists(Query::byText("上传 90s 视频")));
    EXPECT_TRUE(t.exists(Query::byText("draft")));
    ASSERT_TRUE(t.tap(Query::byId("发布视频")));
    EXPECT_TRUE(t.exists(Query::byText("ready")));
    // No wait stands between the tap and this check: the state goes to ready with no step in
    // between to be seen.
    EXPECT_FALSE(t.exists(Query::byText("draft")));
    ASSERT_EQ(store->videos.get().size(), 3u);
    // New entries go to the front with ids counting down from -1, so two uploads do not share an
    // id or take that of a listed video.
    EXPECT_EQ(store->videos.get().front().id, -1);
    ASSERT_TRUE(t.tap(Query::byId("发布视频")));
    ASSERT_EQ(store->videos.get().size(), 4u);
    EXPECT_EQ(store->videos.get().front().id, -2);
}

class VideoFeedScreenTest : public shell_test::ShellFixture {
protected:
    // Hides the base version, so it has to call it; the friendships are made there. The three
    // videos are in the world before a test mounts a screen.
    void SetUp() override {
        ShellFixture::SetUp();
        for (int i = 0; i < 3; ++i) w.world.addVideo("https://cdn.example.test/clips/c" + std::to_string(i) + ".m3u8");
    }
    // The screen creates its store itself, so it is reached through the component that owns the
    // identified node. If that owner is another type, the reference cast throws instead of giving
    // a wrong store. The reference is good while the screen lives.
    static VideoFeedStore& storeOf(TestHost& t) {
        auto owner = t.get(Query::byId("VideoFeedScreen")).owner.lock();
        return *dynamic_cast<VideoFeedScreen&>(*owner).store();
    }
};

TEST_F(VideoFeedScreenTest, TheCommentSheetOpensClosesAndOpensAgain) {
    auto t = mount(std::make_shared<VideoFeedScreen>(), test::signIn(w, alice));
    // Three entries mean that the feed has loaded, which makes the `[0]` on the next line valid.
    ASSERT_TRUE(waitFor(*t, [&] { return storeOf(*t).videos.get().size() == 3; })) << t->dump();
    const std::string id = std::to_string(storeOf(*t).videos.get()[0].id);
    // The second round is the real check: the sheet can open again only if closing it put the
    // state back.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(t->tap(Query::byId("VideoComments-" + id)));
        ASSERT_EQ(t->presented(), std::vector<Presentation::Style>{Presentation::Style::sheet});
        EXPECT_TRUE(t->exists(Query::byId("VideoCommentSheet")));
        EXPECT_TRUE(t->exists(Query::byText("暂时无法加载评论")));
        ASSERT_TRUE(t->dismissSheet());
        EXPECT_TRUE(t->presented().empty());
        // The sheet is dismissed from the host's side, so this shows that the closing reached the
        // store's flag.
        EXPECT_FALSE(storeOf(*t).commentsOpen.get());
    }
}

TEST_F(VideoFeedScreenTest, AppearingAgainHandsTheClientOverButLoadsOnce) {
    auto shell = std::make_shared<MainTabShell>(router);
    auto t = mount(shell, test::signIn(w, alice));
    // The shell opens on messages, so the video tab exists but has not appeared yet.
    EXPECT_EQ(calls("video", "feed"), 0) << "nothing loads before the tab is shown";
    ASSERT_TRUE(t->selectTab("短视频"));
    // The pager is shown in place of the empty view, so the first load has been answered before
    // the tab is left.
    ASSERT_TRUE(waitFor(*t, [&] { return t->exists(Query::byId("NativeVideoFeedPager")); })) << t->dump();
    ASSERT_TRUE(t->selectTab("消息"));
    ASSERT_TRUE(t->selectTab("短视频"));
    // Gives a second load time to go out before the requests are counted.
    t->settle();
    EXPECT_EQ(calls("video", "feed"), 1);
}

} // namespace
} // namespace zuno
