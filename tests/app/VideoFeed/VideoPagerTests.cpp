/*
 * Mounts the pager over a real store in a test host and checks that the two follow each other.
 * Gestures on a page change the store's current index, and an index set in the store brings up the
 * matching page. After a direct change to the store, settle has to run before the pager is read,
 * since it is the update that moves it. The later tests look at the pager's cache of pages: how
 * often each is rebuilt and when one is dropped.
 */
#include <gtest/gtest.h>

#include "app/VideoFeed/VideoFeedRules.hpp"
#include "tests/app/VideoFeed/FakeFeedService.hpp"
#include "tests/app/VideoFeed/PagerHarness.hpp"

namespace zuno {
namespace {

using namespace video_test;
using namespace ui;
using Direction = NativeVideoFeedPager::Direction;

// The store is declared first because the harness is built from it, and the host then mounts the
// harness.
struct Mounted {
    std::shared_ptr<VideoFeedStore> store;
    std::shared_ptr<PagerHarness> harness;
    std::unique_ptr<TestHost> t;
    explicit Mounted(std::vector<ShortVideo> list, long current = 0)
        : store(std::make_shared<VideoFeedStore>(std::move(list))), harness(std::make_shared<PagerHarness>(store)) {
        // An index within the list goes through selectVideo, which starts the entry, except that 0
        // is already current and is ignored. An index outside would be ignored too, so it is
        // assigned directly.
        if (current >= 0 && current < static_cast<long>(store->videos.get().size())) store->selectVideo(current);
        else store->currentIndex = current;
        t = std::make_unique<TestHost>(harness);
        t->settle();
    }
    // Needs a page on screen: visible() is empty while no index has fitted the list.
    std::int64_t shownID() { return pagerIn(*t).visible()->video.id; }
};

// A negative translation is an upward drag and leads to the next entry. A drag of 401 turns the
// page and one of 300 springs back; at either end of the list even 600 stays put.
TEST(VideoPager, ASwipeLetGoPastHalfAPageMovesTheStoreAndItsWindow) {
    struct Case {
        std::string name;
        long from;
        double translationY;
        long to;
    };
    const Case cases[] = {
        {"up a whole page", 0, -600, 1},
        {"up just past half", 4, -401, 5},
        {"up less than half", 4, -300, 4},
        {"down a page", 4, 500, 3},
        {"down from the first", 0, 600, 0},
        {"up from the last", 9, -600, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mounted m(entries(10), c.from);
        // Ids run from 100, so starting at index 4 means dragging page 104.
        const std::int64_t fromID = 100 + c.from;
        ASSERT_TRUE(m.t->exists(page(fromID))) << m.t->dump();
        m.t->drag(page(fromID), DragValue{200, 400, 0, c.translationY});
        EXPECT_EQ(m.store->currentIndex.get(), c.to);
        EXPECT_EQ(m.store->livePlayerIDs.get(), livePlayerWindow(m.store->videos.get(), c.to));
        EXPECT_TRUE(m.t->exists(page(100 + c.to)));
        EXPECT_EQ(m.shownID(), 100 + c.to);
        if (c.to != c.from) {
            EXPECT_FALSE(m.t->exists(page(fromID)));
            EXPECT_EQ(m.store->phase.get(), VideoPlaybackPhase::playing) << "the new current entry starts";
            // The direction comes from comparing the indexes: 4 to 5 is forward, 4 to 3 is
            // reverse.
            EXPECT_EQ(pagerIn(*m.t).lastTransition(), c.to > c.from ? Direction::forward : Direction::reverse);
        }
    }
}

// The wheel arrives as a pinch scale. 0.8 goes from 2 to 3, 1.3 goes back to 2, and 0.95 is too
// close to 1 to turn a page.
TEST(VideoPager, TheWheelTurnsAPageEachWay) {
    Mounted m(entries(5), 2);
    m.t->pinch(page(102), 0.8);  // turned down
    EXPECT_EQ(m.store->currentIndex.get(), 3);
    m.t->pinch(page(103), 0.95);  // too little
    EXPECT_EQ(m.store->currentIndex.get(), 3);
    m.t->pinch(page(103), 1.3);  // turned up
    EXPECT_EQ(m.store->currentIndex.get(), 2);
    EXPECT_TRUE(m.t->exists(page(102)));
}

TEST(VideoPager, AnIndexTheStoreSetsMovesThePager) {
    Mounted m(entries(6));
    m.store->selectVideo(3);
    m.t->settle();
    EXPECT_TRUE(m.t->exists(page(103)));
    EXPECT_EQ(pagerIn(*m.t).lastTransition(), Direction::forward);
    m.store->selectVideo(1);
    m.t->settle();
    EXPECT_TRUE(m.t->exists(page(101)));
    EXPECT_EQ(pagerIn(*m.t).lastTransition(), Direction::reverse);

    // A refused key moves the store on by itself; the pager follows and every page is locked.
    m.store->startCurrent(403);
    m.t->settle();
    EXPECT_TRUE(m.t->exists(page(102)));
    EXPECT_TRUE(m.t->exists(Query::byId("LockedVideoState")));

    // An index outside the list leaves the page in place.
    m.store->currentIndex = 40;
    m.t->settle();
    EXPECT_TRUE(m.t->exists(page(102)));
}

TEST(VideoPager, ALikeRedrawsOnlyThePageOnScreen) {
    Mounted m(entries(6));
    // With a service attached the like is accepted; without one it would be taken back and the
    // heart would vanish again.
    auto service = std::make_shared<FakeFeedService>();
    m.store->setService(service);
    // Visit three pages and come back to the middle one: three pages cached.
    m.t->drag(page(100), DragValue{0, 400, 0, -600});
    m.t->drag(page(101), DragValue{0, 400, 0, -600});
    m.t->drag(page(102), DragValue{0, 400, 0, 600});
    ASSERT_EQ(m.shownID(), 101);
    auto& pager = pagerIn(*m.t);
    ASSERT_EQ(pager.controllers().size(), 3u);
    // Build counts are noted before the tap so that the comparison below measures this like alone.
    std::map<std::int64_t, int> builds;
    for (auto& [id, c] : pager.controllers()) builds[id] = c->builds;

    ASSERT_TRUE(m.t->tap(Query::byId("VideoLike-101")));
    runUntilIdle();
    m.t->settle();
    EXPECT_TRUE(m.t->exists(Query::bySymbol("heart.fill")));
    EXPECT_TRUE(m.t->exists(Query::byText("1")));
    // Page 101 is built once more and the other two not at all, so the accepted reply brings no
    // second redraw.
    for (auto& [id, c] : pager.controllers())
        EXPECT_EQ(c->builds, builds[id] + (id == 101 ? 1 : 0)) << "page " << id;
    EXPECT_EQ(service->likes, (std::vector<std::int64_t>{101}));

    // A changed entry runs the caller, the pager and the one page on screen, however many
    // pages are cached.
    m.store->videos.modify([](auto& list) { list[1].likes = 7; });
    m.t->settle();
    EXPECT_EQ(m.t->host().bodiesRun(), 3u);
    EXPECT_TRUE(m.t->exists(Query::byText("7")));

    // A phase change redraws the page alone: the pager reads no phase.
    m.store->phase = VideoPlaybackPhase::failedSkip;
    m.t->settle();
    // The count drops from 3 to 1, so it covers the latest update and is not a running total.
    EXPECT_EQ(m.t->host().bodiesRun(), 1u);
    EXPECT_TRUE(m.t->exists(Query::byId("LockedVideoState")));
}

// Two drags leave 100, 101 and 102 cached with index 2 on screen. Removing 100 shifts the list to
// 101, 102, 103, so the unchanged index 2 now means 103.
TEST(VideoPager, CachedPagesOfVideosNoLongerListedAreDropped) {
    Mounted m(entries(4));
    m.t->drag(page(100), DragValue{0, 400, 0, -600});
    m.t->drag(page(101), DragValue{0, 400, 0, -600});
    auto& pager = pagerIn(*m.t);
    ASSERT_EQ(pager.controllers().size(), 3u);
    // Kept for the comparison at the end, as the cache no longer has 100 after the next update.
    const auto before = pager.controllers().at(100);

    m.store->videos.modify([](auto& list) { list.erase(list.begin()); });  // 100 leaves
    m.t->settle();
    EXPECT_FALSE(pager.controllers().count(100));
    EXPECT_EQ(pager.controllers().size(), 2u);
    // The page on screen keeps its position and shows what now stands there.
    EXPECT_EQ(m.shownID(), 103);
    EXPECT_TRUE(m.t->exists(page(103)));

    // Back in the list, the video gets a page of its own again.
    m.store->videos.modify([](auto& list) { list.insert(list.begin(), entry(100)); });
    m.store->selectVideo(0);
    m.t->settle();
    ASSERT_TRUE(pager.controllers().count(100));
    // The returning video gets a newly made page; the dropped one is not brought back.
    EXPECT_NE(pager.controllers().at(100), before);
    EXPECT_TRUE(m.t->exists(page(100)));
}

// Index 7 of three entries shows no page at all, unlike an index that leaves the list later, when
// the last page stays. Setting index 1 then installs page 101.
TEST(VideoPager, AnIndexOutsideTheListAtCreationInstallsNothingUntilOneFits) {
    Mounted m(entries(3), 7);
    EXPECT_FALSE(pagerIn(*m.t).visible());
    EXPECT_FALSE(m.t->exists(page(100)));
    m.store->currentIndex = 1;
    m.t->settle();
    EXPECT_TRUE(m.t->exists(page(101)));
}

} // namespace
} // namespace zuno
