/*
 * Exercises the feed's pure rules, its record helpers and the store's state changes, with a
 * scripted fake service in place of the network. Videos from entries(n) are numbered from 100, so
 * an id in an expectation gives the position as well: 103 is index 3. Loading is a task that
 * runTask carries to its end, so its results can be read straight after. A like changes the list
 * at once and is sent later, so tests pump with runUntilIdle or runUntil before they read what the
 * service got or what was taken back. Assigning an observable field directly sets up state without
 * starting playback, which selectVideo and startCurrent do.
 */
#include <gtest/gtest.h>

#include "app/Components/LocalizedError.hpp"
#include "app/VideoFeed/VideoFeedRules.hpp"
#include "app/VideoFeed/VideoFeedStore.hpp"
#include "tests/app/VideoFeed/FakeFeedService.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using namespace video_test;
using Phase = VideoPlaybackPhase;

// No service is attached, so a load or a like on this store ends with video_client_unavailable.
// Tests that need replies use StoreWithService instead.
std::shared_ptr<VideoFeedStore> storeWith(std::vector<ShortVideo> list) {
    return std::make_shared<VideoFeedStore>(std::move(list));
}

// Keeps list order and repeats, so comparing the result also catches a misplaced or doubled entry.
std::vector<std::int64_t> ids(const std::vector<ShortVideo>& list) {
    std::vector<std::int64_t> out;
    for (auto& v : list) out.push_back(v.id);
    return out;
}

// The window reaches from one entry before the current one to two after it, cut to the list. With
// 10 entries and current 5 that is indexes 4 to 7, ids 104 to 107; at current 8 the upper end is
// cut and 107 to 109 remain.
TEST(VideoFeedRules, LivePlayerWindowFollowsTheCurrentEntryAndStopsAtTheEnds) {
    struct Case {
        int count;
        long current;
        std::set<std::int64_t> window;
    };
    // The cut is made on the range, not on the current index. Index 10 of 10 would cover 9 to 12,
    // of which only 9 exists, while index 11 would cover 10 to 13 and so gives nothing.
    const Case cases[] = {
        {10, 0, {100, 101, 102}},
        {10, 5, {104, 105, 106, 107}},
        {10, 9, {108, 109}},
        {10, 8, {107, 108, 109}},
        {10, 10, {109}},  // one past the end still reaches back one
        {10, 11, {}},
        {1, 0, {100}},
        {0, 0, {}},
        {0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries, current " + std::to_string(c.current));
        EXPECT_EQ(livePlayerWindow(entries(c.count), c.current), c.window);
    }
}

// The description is the last path component, percent-decoded, with query and fragment dropped and
// a trailing slash ignored. A bare root path yields "/" but an address without a path yields an
// empty text, and text that is no address at all gets the fixed fallback word. Relative addresses
// are accepted.
TEST(VideoFeedRules, DescriptionsComeFromThePlaylistAddress) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://cdn.example.test/clips/abc.m3u8", "abc.m3u8"},
        {"https://cdn.example.test/clips/abc.m3u8?token=1#x", "abc.m3u8"},
        {"https://cdn.example.test/clips/", "clips"},
        {"https://cdn.example.test/%E5%B1%B1.m3u8", "山.m3u8"},
        {"https://cdn.example.test/", "/"},
        {"https://cdn.example.test", ""},
        {"relative/part.m3u8", "part.m3u8"},
        {"not an address", "视频"},
    };
    for (const auto& [url, description] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(videoDescription(url), description);
    }
    // A feed item carries just an id and an address here; the author is a fixed name, the
    // description comes from the address, and the counts and flags start at zero and false.
    const ShortVideo v = shortVideo({77, "https://cdn.example.test/clips/abc.m3u8"});
    EXPECT_EQ(v, (ShortVideo{77, "Zunora", "abc.m3u8", "", "https://cdn.example.test/clips/abc.m3u8", 0, 0, false, false}));
}

TEST(VideoFeedRecords, RawValuesMatchExactlyAndValuesCompareEveryField) {
    // Each name goes to its value and back, so a misspelling in either direction breaks the round
    // trip.
    for (auto raw : {"idle", "loadingPlaylist", "fetchingKey", "buffering", "playing", "paused", "seeking", "ended", "failedSkip"}) {
        auto phase = videoPlaybackPhaseFromRaw(raw);
        // ASSERT leaves the test here, because the next step dereferences the optional and an
        // empty one has no value to read.
        ASSERT_TRUE(phase) << raw;
        EXPECT_EQ(rawValue(*phase), raw);
    }
    for (auto raw : {"draft", "encoding", "presigning", "uploading", "confirming", "transcoding", "ready", "failedRetryable",
                     "failedBlocking"}) {
        auto stage = uploadStageFromRaw(raw);
        ASSERT_TRUE(stage) << raw;
        EXPECT_EQ(rawValue(*stage), raw);
    }
    // Near misses: matching neither folds case nor trims, so a trailing space is enough to be
    // refused.
    for (auto raw : {"FailedSkip", "", "failedskip "}) EXPECT_FALSE(videoPlaybackPhaseFromRaw(raw)) << raw;
    for (auto raw : {"Ready", "", "READY"}) EXPECT_FALSE(uploadStageFromRaw(raw)) << raw;
    for (auto kind : allCommentKinds) EXPECT_EQ(commentKindFromRaw(rawValue(kind)), kind);
    EXPECT_FALSE(commentKindFromRaw("Text"));

    // The omitted trailing fields take their defaults, which the next four checks pin down.
    const ShortVideo plain{1, "a", "d", "0:10", std::nullopt};
    EXPECT_EQ(plain.likes, 0);
    EXPECT_EQ(plain.comments, 0);
    EXPECT_FALSE(plain.forceKey403);
    EXPECT_FALSE(plain.liked);
    ShortVideo liked = plain;
    liked.liked = true;
    ShortVideo emptyAddress = plain;
    // An optional that holds a text differs from an empty optional whatever the text is, so "no
    // address" and "an address" stay distinct in comparisons.
    emptyAddress.playlistURL = "";
    EXPECT_NE(plain, liked);
    EXPECT_NE(plain, emptyAddress);
}

TEST(VideoFeedStore, StartsWithItsListAndTheWindowOverIt) {
    auto empty = std::make_shared<VideoFeedStore>();
    EXPECT_TRUE(empty->videos.get().empty());
    EXPECT_EQ(empty->currentIndex.get(), 0);
    EXPECT_EQ(empty->phase.get(), Phase::idle);
    EXPECT_TRUE(empty->livePlayerIDs.get().empty());
    EXPECT_EQ(empty->uploadStage.get(), UploadStage::draft);
    EXPECT_EQ(empty->playbackRate.get(), 1.0);

    // The window is already computed on construction: current 0 has nothing before it, so it
    // covers the first three of the four samples.
    auto samples = storeWith(VideoFeedStore::sampleVideos());
    EXPECT_EQ(ids(samples->videos.get()), (std::vector<std::int64_t>{4001, 4002, 4003, 4004}));
    EXPECT_EQ(samples->livePlayerIDs.get(), (std::set<std::int64_t>{4001, 4002, 4003}));
}

// A status of 200 leads to playing. Another status, or an entry with forceKey403 set, leads to
// failedSkip: the refusal is logged under the refused video's id and the index moves on by one
// unless it is at the last entry. On an empty list the phase still changes, but there is no video
// to log or skip.
TEST(VideoFeedStore, StartCurrentWalksThePhasesOrSkipsARefusedKey) {
    struct Case {
        std::string name;
        std::vector<ShortVideo> list;
        long current;
        int status;
        Phase phase;
        long indexAfter;
        std::vector<std::string> logs;
    };
    // Index 1 is video 101. It is refused even with status 200, so the log names 101 and the index
    // ends at 2.
    auto denied = entries(3);
    denied[1].forceKey403 = true;
    const Case cases[] = {
        {"empty list, key given", {}, 0, 200, Phase::playing, 0, {}},
        {"empty list, key refused", {}, 0, 403, Phase::failedSkip, 0, {}},
        {"middle entry, key given", entries(3), 1, 200, Phase::playing, 1, {}},
        {"middle entry, key refused", entries(3), 1, 403, Phase::failedSkip, 2, {"video_id=101 failure_code=key_403"}},
        {"any refusal logs key_403", entries(3), 0, 500, Phase::failedSkip, 1, {"video_id=100 failure_code=key_403"}},
        {"last entry, key refused", entries(3), 2, 403, Phase::failedSkip, 2, {"video_id=102 failure_code=key_403"}},
        {"forced refusal with the key given", denied, 1, 200, Phase::failedSkip, 2, {"video_id=101 failure_code=key_403"}},
        {"sample fixture", VideoFeedStore::sampleVideos(), 2, 200, Phase::failedSkip, 3,
         {"video_id=4003 failure_code=key_403"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = storeWith(c.list);
        // Set directly rather than through selectVideo, which would already start playback and
        // blur what startCurrent itself does.
        store->currentIndex = c.current;
        store->startCurrent(c.status);
        EXPECT_EQ(store->phase.get(), c.phase);
        EXPECT_EQ(store->currentIndex.get(), c.indexAfter);
        EXPECT_EQ(store->securityLogs.get(), c.logs);
        // A skip recomputes the window around the new current entry.
        if (c.indexAfter != c.current) {
            EXPECT_EQ(store->livePlayerIDs.get(), livePlayerWindow(c.list, c.indexAfter));
        }
    }
}

// After a refusal the index points at the next entry while the phase still tells of the refused
// one; skipping does not start playback by itself. Selecting index 3 of 4 does, and the window
// there is 102 and 103 because nothing follows the last entry.
TEST(VideoFeedStore, ARefusedKeyLeavesTheNextEntryUnstartedUntilOneIsSelected) {
    auto store = storeWith(entries(4));
    store->startCurrent(403);
    EXPECT_EQ(store->currentIndex.get(), 1);
    EXPECT_EQ(store->phase.get(), Phase::failedSkip);
    store->selectVideo(3);
    EXPECT_EQ(store->phase.get(), Phase::playing);
    EXPECT_EQ(store->livePlayerIDs.get(), (std::set<std::int64_t>{102, 103}));
}

TEST(VideoFeedStore, SelectVideoIgnoresTheCurrentAndOutsideIndexes) {
    // 2 is the current index, -1 lies before the list, and 5 is the first index past five entries.
    // A fresh store for each keeps one selection from affecting the next.
    for (long index : {2L, -1L, 5L, 6L}) {
        SCOPED_TRACE(index);
        auto store = storeWith(entries(5));
        store->currentIndex = 2;
        store->selectVideo(index);
        EXPECT_EQ(store->currentIndex.get(), 2);
        EXPECT_EQ(store->phase.get(), Phase::idle);  // nothing started
    }
    // Index 4 is the last valid one, the neighbour of the refused 5.
    auto store = storeWith(entries(5));
    store->selectVideo(4);
    EXPECT_EQ(store->currentIndex.get(), 4);
    EXPECT_EQ(store->phase.get(), Phase::playing);
    EXPECT_EQ(store->livePlayerIDs.get(), (std::set<std::int64_t>{103, 104}));
}

// With two entries the first skip already reaches the last index, 1. The swipe measurement then
// returns 50 and leaves the index where it is.
TEST(VideoFeedStore, SkipToNextStopsAtTheLastEntry) {
    auto store = storeWith(entries(2));
    store->skipToNext();
    EXPECT_EQ(store->currentIndex.get(), 1);
    EXPECT_EQ(store->swipeToNextElapsedMilliseconds(), 50);
    EXPECT_EQ(store->currentIndex.get(), 1);
    EXPECT_EQ(store->firstPlayElapsedMilliseconds(200), 100);
    EXPECT_EQ(store->phase.get(), Phase::playing);
}

// Pairs a store with its fake service. Tests keep the service to script replies and to read the
// calls the store made. The member initialisers run before the constructor body, so both objects
// exist when they are joined.
struct StoreWithService {
    std::shared_ptr<FakeFeedService> service = std::make_shared<FakeFeedService>();
    std::shared_ptr<VideoFeedStore> store = std::make_shared<VideoFeedStore>();
    StoreWithService() { store->setService(service); }
};

// A reset load asks from cursor 0 and starts the current entry; a later load asks from the cursor
// the last reply gave and adds to the end of the list.
TEST(VideoFeedStore, LoadsPagesAppendsTheNextAndKeepsTheCursor) {
    StoreWithService s;
    s.service->pages = {feedPage({1, 2, 3}, 3), feedPage({4, 5}, 0)};
    test::runTask(s.store->loadFeed(true));
    EXPECT_EQ(ids(s.store->videos.get()), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(s.store->phase.get(), Phase::playing);
    EXPECT_EQ(s.store->livePlayerIDs.get(), (std::set<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(s.store->isLoading.get());

    // Liking between the two loads marks an existing entry. That the mark and the count survive
    // shows the second page is appended without rebuilding the first.
    s.store->doubleTapLike();
    runUntilIdle();
    test::runTask(s.store->loadFeed(false));
    EXPECT_EQ(ids(s.store->videos.get()), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(s.store->videos.get()[0].liked);
    EXPECT_EQ(s.store->videos.get()[0].likes, 1);
    // Pairs of cursor and page size. The 3 in the second call is the cursor that came with the
    // first page.
    const std::vector<std::pair<std::int64_t, std::int32_t>> calls{{0, 20}, {3, 20}};
    EXPECT_EQ(s.service->feedCalls, calls);
    EXPECT_EQ(s.store->videos.get()[3].description, "v4.m3u8");
}

// Repeats are dropped both within a reply and against the list. {1, 2, 2} becomes 1, 2; then {2,
// 3, 1, 4} contributes just 3 and 4, in reply order.
TEST(VideoFeedStore, AnItemWhoseIdIsListedIsLeftOut) {
    StoreWithService s;
    s.service->pages = {feedPage({1, 2, 2}, 3), feedPage({2, 3, 1, 4}, 0)};
    test::runTask(s.store->loadFeed(true));
    EXPECT_EQ(ids(s.store->videos.get()), (std::vector<std::int64_t>{1, 2}));
    test::runTask(s.store->loadFeed(false));
    EXPECT_EQ(ids(s.store->videos.get()), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST(VideoFeedStore, AnEmptyReplyClearsTheErrorAndStartsOnlyAListThatHasEntries) {
    {
        StoreWithService s;
        // A stale error is planted so that its absence afterwards can be put down to the load. No
        // page is scripted, so the reply has no items.
        s.store->loadError = std::string("old");
        test::runTask(s.store->loadFeed(true));
        EXPECT_TRUE(s.store->videos.get().empty());
        EXPECT_EQ(s.store->loadError.get(), std::nullopt);
        EXPECT_EQ(s.store->phase.get(), Phase::idle);
    }
    {
        StoreWithService s;
        s.service->pages = {feedPage({1, 2}, 2)};
        test::runTask(s.store->loadFeed(true));
        s.store->startCurrent(403);  // current moves on, phase failedSkip
        // The reply adds nothing, yet the list has entries, so the load starts the current one.
        // The earlier failedSkip makes sure that playing can come from this load alone.
        test::runTask(s.store->loadFeed(false));
        EXPECT_EQ(ids(s.store->videos.get()), (std::vector<std::int64_t>{1, 2}));
        EXPECT_EQ(s.store->phase.get(), Phase::playing);
        EXPECT_EQ(s.service->feedCalls.back().first, 2);
    }
}

// A reset clears the list and the index even though no client is there to refill them, and
// isLoading is put back as well.
TEST(VideoFeedStore, LoadWithoutAClientResetsAndSaysSo) {
    auto store = storeWith(entries(3));
    store->currentIndex = 2;
    test::runTask(store->loadFeed(true));
    EXPECT_TRUE(store->videos.get().empty());
    EXPECT_EQ(store->currentIndex.get(), 0);
    EXPECT_FALSE(store->isLoading.get());
    EXPECT_EQ(store->loadError.get(), "video_client_unavailable");

    // Without a reset the list stays.
    auto kept = storeWith(entries(3));
    test::runTask(kept->loadFeed(false));
    EXPECT_EQ(kept->videos.get().size(), 3u);
    EXPECT_EQ(kept->loadError.get(), "video_client_unavailable");
}

// The cursor changes with a reply, not with an attempt, so a load after a failure asks for the
// same page again.
TEST(VideoFeedStore, AFailedLoadKeepsListAndCursorAndShowsTheError) {
    StoreWithService s;
    s.service->pages = {feedPage({1, 2}, 7)};
    test::runTask(s.store->loadFeed(true));
    s.service->failFeed = true;
    test::runTask(s.store->loadFeed(false));
    EXPECT_EQ(ids(s.store->videos.get()), (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(s.store->isLoading.get());
    // The expected text is built from the same error the fake raises, so the test does not depend
    // on its wording.
    EXPECT_EQ(s.store->loadError.get(), localizedDescription(std::make_exception_ptr(ZunoError::server(503, "feed.unavailable"))));
    s.service->failFeed = false;
    s.service->pages = {feedPage({3}, 0)};
    test::runTask(s.store->loadFeed(false));
    EXPECT_EQ(s.service->feedCalls.back().first, 7);  // the cursor survived the failure
    EXPECT_EQ(s.store->loadError.get(), std::nullopt);
}

// The hook runs inside the service call, the one moment at which the flag can be seen set; both
// outcomes must clear it afterwards.
TEST(VideoFeedStore, IsLoadingHoldsWhileAPageIsAwaited) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "answered");
        StoreWithService s;
        s.service->failFeed = fail;
        // Optional so that a hook that did not run is told apart from one that read false.
        std::optional<bool> loadingDuringCall;
        s.service->onFeedCall = [&] { loadingDuringCall = s.store->isLoading.get(); };
        test::runTask(s.store->loadFeed(true));
        EXPECT_EQ(loadingDuringCall, true);
        EXPECT_FALSE(s.store->isLoading.get());
    }
}

// The second tap finds the entry already liked, so it neither counts nor sends: one like in the
// list and one call for id 1.
TEST(VideoFeedStore, LikesAddOneOnceAndReachTheServer) {
    StoreWithService s;
    s.service->pages = {feedPage({1, 2}, 0)};
    test::runTask(s.store->loadFeed(true));
    s.store->doubleTapLike();
    s.store->doubleTapLike();
    runUntilIdle();
    EXPECT_EQ(s.store->videos.get()[0].likes, 1);
    EXPECT_TRUE(s.store->videos.get()[0].liked);
    EXPECT_EQ(s.service->likes, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(s.store->loadError.get(), std::nullopt);
}

// The like is held at the service while the list changes, then refused. Undoing must find the
// entry by id, since its index may have shifted or the entry may be gone.
TEST(VideoFeedStore, ARefusedLikeIsTakenBackByIdWhereverTheEntryIsNow) {
    struct Case {
        std::string name;
        std::function<void(StoreWithService&)> meanwhile;
        std::vector<std::int64_t> idsAfter;
        long likesOfLiked;  // -1: the entry is gone
    };
    const Case cases[] = {
        {"entry in place", [](StoreWithService&) {}, {1, 2, 3}, 0},
        {"entry moved down by an upload",
         [](StoreWithService& s) { s.store->runUpload90sVideo(); },
         {-1, 1, 2, 3},
         0},
        {"entry removed by a reset load",
         [](StoreWithService& s) {
             s.service->pages = {feedPage({8, 9}, 0)};
             test::runTask(s.store->loadFeed(true));
         },
         {8, 9},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreWithService s;
        s.service->pages = {feedPage({1, 2, 3}, 0)};
        test::runTask(s.store->loadFeed(true));
        s.service->refuseLikes = true;
        // The gate must close before the tap. runUntilIdle then brings the send as far as the
        // gate, the list changes, and open lets the refusal through.
        s.service->holdLikes();
        s.store->doubleTapLike();
        runUntilIdle();
        c.meanwhile(s);
        s.service->open();
        // The error text is the sign that the refusal was handled; the list is read after that.
        runUntil([&] { return s.store->loadError.get().has_value(); });
        EXPECT_EQ(s.store->loadError.get(), "video_like_failed");
        EXPECT_EQ(ids(s.store->videos.get()), c.idsAfter);
        // After the upload, index 0 holds -1 and video 1 sits at index 1. Undoing by position
        // would touch -1 and leave video 1 liked with a count of 1.
        for (const auto& v : s.store->videos.get()) {
            EXPECT_FALSE(v.liked) << v.id;
            EXPECT_EQ(v.likes, 0) << v.id;
        }
    }
}

// The like shows before there is anything to send it with, so a missing client is handled like a
// refusal: mark and count go back and the error is set.
TEST(VideoFeedStore, ALikeWithoutAClientIsTakenBackAndSaysSo) {
    auto store = storeWith(entries(2));
    store->doubleTapLike();
    EXPECT_TRUE(store->videos.get()[0].liked);  // at once, before the send
    runUntil([&] { return store->loadError.get().has_value(); });
    EXPECT_EQ(store->loadError.get(), "video_client_unavailable");
    EXPECT_FALSE(store->videos.get()[0].liked);
    EXPECT_EQ(store->videos.get()[0].likes, 0);

    // A count never goes below zero when taken back.
    auto counted = storeWith({ShortVideo{5, "a", "d", "", std::nullopt, 12, 0, false, false}});
    // The count rises from 12 to 13 and returns to 12, so only the one like just added is removed.
    counted->doubleTapLike();
    runUntil([&] { return counted->loadError.get().has_value(); });
    EXPECT_EQ(counted->videos.get()[0].likes, 12);
}

TEST(VideoFeedStore, LikeIgnoresALikedEntryAndAnIndexOutsideTheList) {
    StoreWithService s;
    // The last field marks the entry as liked, so the first tap has nothing to add.
    s.store->videos = std::vector<ShortVideo>{ShortVideo{5, "a", "d", "", std::nullopt, 3, 0, false, true}};
    s.store->doubleTapLike();
    // One entry and index 4: the tap must check the range before it reads the list.
    s.store->currentIndex = 4;
    s.store->doubleTapLike();
    runUntilIdle();
    EXPECT_TRUE(s.service->likes.empty());
    EXPECT_EQ(s.store->videos.get()[0].likes, 3);
}

// The end of a press sets the rate back to 1.0, and does no harm when no press came before it.
TEST(VideoFeedStore, TheRateIsDoubleOnlyWhileAPressLasts) {
    auto store = std::make_shared<VideoFeedStore>();
    store->longPressEnded();
    EXPECT_EQ(store->playbackRate.get(), 1.0);
    store->longPressBegan();
    EXPECT_EQ(store->playbackRate.get(), 2.0);
    store->longPressEnded();
    EXPECT_EQ(store->playbackRate.get(), 1.0);
    store->openComments();
    EXPECT_TRUE(store->commentsOpen.get());
}

// The walk records each stage it passes and puts failedRetryable in place of the stage it is told
// to fail at. Failing at uploading therefore gives encoding, presigning, failedRetryable and
// inserts nothing. Draft and the two failed stages are not part of the walk, so naming one of them
// never matches and the upload completes.
TEST(VideoFeedStore, TheUploadWalkStopsAtTheFailureStageOrInsertsALocalEntry) {
    using S = UploadStage;
    const std::vector<S> all{S::encoding, S::presigning, S::uploading, S::confirming, S::transcoding, S::ready};
    struct Case {
        std::optional<S> failAt;
        std::vector<S> stages;
        bool inserted;
    };
    const Case cases[] = {
        {std::nullopt, all, true},
        {S::uploading, {S::encoding, S::presigning, S::failedRetryable}, false},
        {S::encoding, {S::failedRetryable}, false},
        {S::ready, {S::encoding, S::presigning, S::uploading, S::confirming, S::transcoding, S::failedRetryable}, false},
        {S::draft, all, true},
        {S::failedRetryable, all, true},
        {S::failedBlocking, all, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt ? std::string(rawValue(*c.failAt)) : "none");
        auto store = storeWith(entries(2));
        store->currentIndex = 1;
        const auto result = store->runUpload90sVideo(c.failAt);
        EXPECT_EQ(result, (UploadAutomationResult{c.stages, c.inserted, c.inserted ? 3.0 : 2.0}));
        // The store is left in the last stage the result reports.
        EXPECT_EQ(store->uploadStage.get(), c.stages.back());
        EXPECT_EQ(store->videos.get().size(), c.inserted ? 3u : 2u);
        // The new entry goes to the front while the index keeps its number, so index 1 pointed at
        // 101 before an insert and points at 100 after it.
        EXPECT_EQ(store->currentIndex.get(), 1);  // left as it was
        if (c.inserted) {
            EXPECT_EQ(store->videos.get().front(), (ShortVideo{-1, "我", "uploaded", "1:30", std::nullopt, 0, 0, false, false}));
        }
    }
}

// Local ids count down from -1, and a failed walk uses none. The resumed upload gets -1 and the
// two later ones -2 and -3, each placed in front of the last.
TEST(VideoFeedStore, EveryUploadedEntryGetsItsOwnLocalId) {
    auto store = std::make_shared<VideoFeedStore>();
    store->runUpload90sVideo(UploadStage::uploading);
    store->resumeUploadAfterFailure();
    store->runUpload90sVideo();
    store->runUpload90sVideo();
    EXPECT_EQ(ids(store->videos.get()), (std::vector<std::int64_t>{-3, -2, -1}));
    EXPECT_EQ(store->uploadStage.get(), UploadStage::ready);
}

} // namespace
} // namespace zuno
