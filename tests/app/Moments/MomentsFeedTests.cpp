/*
 * Runs MomentsStore against scripted service, account and downloader fakes and checks how server
 * summaries become the posts in its moments list. A feed load fetches a page by cursor, merges it
 * into that list, then fills in names, likes, comments and picture previews. The tests set up the
 * fakes first, drive the store's coroutine to its end with runTask, and read the store's
 * observable fields. Pages are keyed by the cursor that asks for them, with 0 for the first page,
 * so the order of loadFeed calls decides which page answers. Failures of the list request are
 * checked separately from failures while filling in a post.
 */
#include <gtest/gtest.h>

#include "app/Moments/MomentsStore.hpp"
#include "tests/app/Moments/MomentsFakes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::moments {
namespace {

using zuno::test::runTask;

// The id also serves as creation time and text, so post 3 counts as newer than post 2 and every
// field can be told from the id. Visibility is left unset, as on a page that does not tell it.
MomentSummary summary(std::int64_t id, std::int64_t author, std::int64_t likes = 0,
                      std::vector<MomentMediaSummary> media = {}) {
    MomentSummary s;
    s.momentID = id;
    s.authorID = author;
    s.text = "text " + std::to_string(id);
    s.likeCount = likes;
    s.createdAt = Date(static_cast<double>(id));
    s.mediaItems = std::move(media);
    return s;
}

// The arguments are not in the struct's order: the address and file id change places and the type
// comes last, so that a picture, type 1, can be the default. Type 2 stands for a video.
MomentMediaSummary picture(std::int64_t moment, std::int32_t order, std::int64_t fileID, std::string url,
                           std::int32_t type = 1) {
    return MomentMediaSummary{moment, order, type, std::move(url), fileID};
}

// Keeps the list's order, so one comparison checks both which posts are present and how they are
// sorted.
std::vector<std::int64_t> ids(const std::vector<Moment>& list) {
    std::vector<std::int64_t> out;
    for (const auto& m : list) out.push_back(m.id);
    return out;
}

// The fakes stay reachable beside the store, so a test can script or change their answers after
// construction and even between two loads. No publisher or uploader is passed, because nothing
// here posts. A test that checks the case without a user passes 0 for me.
struct FeedHarness {
    std::shared_ptr<fakes::FakeMomentsService> service = std::make_shared<fakes::FakeMomentsService>();
    std::shared_ptr<fakes::FakeAccountService> account = std::make_shared<fakes::FakeAccountService>();
    std::shared_ptr<fakes::FakeDownloader> downloader = std::make_shared<fakes::FakeDownloader>();
    std::shared_ptr<MomentsStore> store;
    explicit FeedHarness(std::int64_t me = 9) {
        store = std::make_shared<MomentsStore>(nullptr, nullptr, service, nullptr, me);
        store->setAccountService(account);
        store->setMediaDownloader(downloader, "http://media.test/api/");
    }
};

TEST(MomentsFeed, WithoutAServiceTheResetListIsEmptyAndTheErrorSaysSo) {
    auto store = std::make_shared<MomentsStore>();
    // The store starts with one post and cursor 5, so the empty list and the 0 below show that the
    // reset cleared them even though no request could be made.
    store->moments = std::vector<Moment>{Moment{}};
    store->feedCursor = std::int64_t{5};
    runTask(store->loadFeed(true));
    EXPECT_TRUE(store->moments->empty());
    EXPECT_EQ(store->feedCursor.get(), 0);
    EXPECT_EQ(store->feedError.get(), std::optional<std::string>("moment_client_unavailable"));
}

TEST(MomentsFeed, MapsSummariesWithAuthorsAndMediaIDs) {
    FeedHarness h;
    // The padded name shows that names are trimmed before use. Users 43 and 9 get no profile, so
    // their posts must fall back to the name built from the id.
    h.account->profiles[42] = UserSearchResult{42, "u", " Neo \n", "/a/42.png", 0, false};
    // The three media items cover a picture, a video and the unknown type 7, which is expected to
    // become an image. The trailing 70 is the cursor for the next page.
    h.service->feedPages[0] = {{summary(77, 42, 3, {picture(77, 3, 5, "/m/5"), picture(77, 4, 6, "", 2),
                                                    picture(77, 5, 0, "", 7)}),
                                summary(78, 43), summary(79, 9)},
                               70};
    runTask(h.store->loadFeed(true));
    const auto& list = h.store->moments.get();
    ASSERT_EQ(ids(list), (std::vector<std::int64_t>{77, 78, 79}));
    EXPECT_EQ(list[0].author, "Neo");
    EXPECT_EQ(list[1].author, "用户43");
    EXPECT_EQ(list[2].author, "用户9");  // the feed names even the own post by id
    // Ownership comes from comparing the author id with the harness user, both 9 here, and does
    // not depend on the name shown.
    EXPECT_TRUE(list[2].isMine);
    EXPECT_EQ(list[0].visibility, std::nullopt) << "a list that does not tell the visibility claims none";
    ASSERT_EQ(list[0].media.size(), 3u);
    // The media id joins the post id and the sort order, 77 and 3. The file id, 5, plays no part,
    // so items whose file id is 0 still get distinct ids.
    EXPECT_EQ(list[0].media[0].id, "77-3");
    EXPECT_EQ(list[0].media[1].kind, MomentMediaKind::video);
    EXPECT_EQ(list[0].media[2].kind, MomentMediaKind::image);
    EXPECT_EQ(list[0].media[0].remotePath, "/m/5");
    EXPECT_EQ(h.store->feedCursor.get(), 70);
    // Loading the feed also stored the author's profile, so the avatar can be looked up by user id
    // afterwards, resolved against the same base as the media.
    EXPECT_EQ(h.store->avatarURL(42), std::optional<std::string>("http://media.test/a/42.png"));

    // loadMine fills the same moments list as the feed but names the user's own post "我", where
    // the feed showed "用户9" for the same id.
    h.service->minePages[0] = {{summary(79, 9)}, 0};
    runTask(h.store->loadMine(true));
    EXPECT_EQ(h.store->moments.get()[0].author, "我");
}

TEST(MomentsFeed, AListedPostIsMergedAndPagingEndsAtAnEmptyPageOrCursorZero) {
    FeedHarness h;
    h.downloader->bodies[5] = {1, 2};
    h.service->feedPages[0] = {{summary(3, 1, 0, {picture(3, 1, 5, "/m/5")}), summary(2, 1)}, 2};
    // Post 2 appears on both pages. It must be updated where it stands and not appended again,
    // which gives 3, 2, 1 and not 3, 2, 2, 1.
    h.service->feedPages[2] = {{summary(2, 1, 4), summary(1, 1)}, 1};
    // This page is empty but its cursor is not 0, so the end of paging here can only come from the
    // missing posts.
    h.service->feedPages[1] = {{}, 1};
    // Liked four times by the time the later page lists it.
    h.service->likers[2] = {11, 12, 13, 14};
    runTask(h.store->loadFeed(true));
    runTask(h.store->loadFeed(false));
    EXPECT_EQ(ids(h.store->moments.get()), (std::vector<std::int64_t>{3, 2, 1}));
    EXPECT_EQ(h.store->moments.get()[1].likes, 4);  // refreshed from the later page
    // The second page brought posts and a cursor of 1, so another page may follow; it takes the
    // empty answer to cursor 1 to end the paging.
    EXPECT_TRUE(h.store->feedHasMore());
    runTask(h.store->loadFeed(false));
    EXPECT_FALSE(h.store->feedHasMore());
    runTask(h.store->loadFeed(false));  // nothing more is asked for
    // Four loads made three requests: 0, then the cursors 2 and 1 taken from the pages before. The
    // fourth load stopped before reaching the service.
    EXPECT_EQ(h.service->feedCursors, (std::vector<std::int64_t>{0, 2, 1}));

    // A cursor of 0 ends paging as well; a reset starts over.
    h.service->feedPages[0] = {{summary(3, 1)}, 0};
    runTask(h.store->loadFeed(true));
    EXPECT_FALSE(h.store->feedHasMore());
    runTask(h.store->loadFeed(false));
    // The reset added the fourth request. The load after it added none, because the page came with
    // cursor 0.
    EXPECT_EQ(h.service->feedCursors.size(), 4u);
    // A reset replaces the list: posts 2 and 1 from the earlier paging are gone, not merged with
    // the new first page.
    EXPECT_EQ(ids(h.store->moments.get()), std::vector<std::int64_t>{3});
}

// A page tells who may see a post when the server appends it; a later page that does not tell
// leaves what is known, and a post never told claims nothing.
TEST(MomentsFeed, APostTakesTheVisibilityAPageTellsAndKeepsItWhenTheNextTellsNone) {
    FeedHarness h;
    auto told = summary(3, 9);
    told.visibility = zuno::MomentVisibility::partialDeny;
    // Given out of order on purpose; the store keeps the denied viewers as a set, so they compare
    // equal to {4, 5} below.
    told.excludeUserIDs = {5, 4};
    h.service->feedPages[0] = {{told}, 3};
    // Lists post 3 again without visibility. Merging must not overwrite the known value with "not
    // told", or a restricted post would lose its marking merely by being listed twice.
    h.service->feedPages[3] = {{summary(3, 9), summary(2, 1)}, 0};
    runTask(h.store->loadFeed(true));
    EXPECT_EQ(h.store->moments.get()[0].visibility, MomentVisibility::partialDeny);
    EXPECT_EQ(h.store->moments.get()[0].deniedViewerIDs, (std::set<std::int64_t>{4, 5}));
    runTask(h.store->loadFeed(false));
    ASSERT_EQ(ids(h.store->moments.get()), (std::vector<std::int64_t>{3, 2}));
    EXPECT_EQ(h.store->moments.get()[0].visibility, MomentVisibility::partialDeny);
    EXPECT_EQ(h.store->moments.get()[0].deniedViewerIDs, (std::set<std::int64_t>{4, 5}));
    EXPECT_EQ(h.store->moments.get()[1].visibility, std::nullopt);
    EXPECT_EQ(h.store->visibleMoments(7, false).size(), 2u) << "a post the server gave is shown, told or not";
}

TEST(MomentsFeed, AFailedPageKeepsListAndCursor) {
    FeedHarness h;
    h.service->feedPages[0] = {{summary(3, 1)}, 3};
    runTask(h.store->loadFeed(true));
    // Set after the first page has loaded, so the failure hits the request for cursor 3. With list
    // and cursor unchanged, another attempt can ask for the same page.
    h.service->listFailure = ZunoError::timeout(10);
    runTask(h.store->loadFeed(false));
    EXPECT_EQ(ids(h.store->moments.get()), std::vector<std::int64_t>{3});
    EXPECT_EQ(h.store->feedCursor.get(), 3);
    ASSERT_TRUE(h.store->feedError.get());
    // Checks that some text is there without fixing its wording, unlike the case without a
    // service, where the exact code is compared.
    EXPECT_FALSE(h.store->feedError.get()->empty());
}

TEST(MomentsFeed, InteractionHydrationRules) {
    // Each case gives the signed-in user, the count from the summary and the fetched likers, then
    // the state expected once the likers have been applied. A user id of 0 means that nobody is
    // signed in.
    struct Case {
        const char* name;
        std::int64_t me;
        std::int64_t summaryLikes;
        std::vector<std::int64_t> likers;
        bool isLiked;
        std::int64_t likes;
        std::vector<std::string> likedBy;
    };
    // The fetched likers win over the summary in both directions. In the first case the summary
    // says 0, but likers 5 and 9 give a count of 2, and since 9 is the user the post is liked and
    // that entry reads "我". In the third, 10 shrinks to 1.
    const Case cases[] = {
        {"own like counted", 9, 0, {5, 9}, true, 2, {"用户5", "我"}},
        // The last like taken back: the fetched list decides, however many were counted.
        {"no likers left, none counted", 9, 6, {}, false, 0, {}},
        {"likers decide a smaller count", 9, 10, {3}, false, 1, {"用户3"}},
        // With no user set nobody's id is taken from the likers.
        {"no user: likers stay other people", 0, 1, {42, 7}, false, 2, {"用户42", "用户7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, so likes and comments merged in one case cannot leak into the
        // next.
        FeedHarness h(c.me);
        h.service->feedPages[0] = {{summary(1, 1, c.summaryLikes)}, 1};
        h.service->likers[1] = c.likers;
        // The first comment has server type 2 and becomes an image. The second has the unknown
        // type 9 and falls back to text; its author is also 9, which makes it the user's own
        // comment in the cases where me is 9.
        h.service->comments[1] = {MomentCommentSummary{11, 1, 5, 2, "pic", Date(3)},
                                  MomentCommentSummary{12, 1, 9, 9, "words", Date(4)}};
        runTask(h.store->loadFeed(true));
        const auto& m = h.store->moments.get()[0];
        EXPECT_EQ(m.isLiked, c.isLiked);
        EXPECT_EQ(m.likes, c.likes);
        EXPECT_EQ(m.likedBy, c.likedBy);
        EXPECT_EQ(h.store->currentUserID(), c.me);
        ASSERT_EQ(m.comments.size(), 2u);
        EXPECT_EQ(m.comments[0].kind, CommentKind::image);
        EXPECT_EQ(m.comments[1].kind, CommentKind::text);
        EXPECT_EQ(m.comments[1].author, c.me == 9 ? "我" : "用户9");
        EXPECT_EQ(m.comments[0].replyTo, std::nullopt);
        EXPECT_EQ(m.comments[0].createdAt, Date(3));
    }
}

// Types 2, 3 and 4 have kinds of their own. The other values in the table, including 0, a negative
// one and those above the known range, must fall back to text, so an unfamiliar comment still has
// a kind to be shown with.
TEST(MomentsFeed, CommentKindsByServerType) {
    const std::pair<std::int32_t, CommentKind> cases[] = {{2, CommentKind::image}, {3, CommentKind::video},
                                                          {4, CommentKind::voice}, {1, CommentKind::text},
                                                          {0, CommentKind::text},  {-1, CommentKind::text},
                                                          {5, CommentKind::text},  {9, CommentKind::text}};
    for (const auto& [type, kind] : cases) EXPECT_EQ(MomentsStore::commentKind(type), kind) << type;
}

TEST(MomentsFeed, AFailedLikersRequestLeavesThePostAsSummarised) {
    zuno::test::LogCapture log;
    FeedHarness h;
    h.service->feedPages[0] = {{summary(1, 1, 4)}, 1};
    // A comment is ready to be fetched, yet the post ends up without it: when the likers request
    // fails, the store applies nothing to that post and keeps the summary's 4 likes.
    h.service->comments[1] = {MomentCommentSummary{11, 1, 5, 1, "c", Date(3)}};
    h.service->likersFailure = ZunoError::server(500, "boom");
    runTask(h.store->loadFeed(true));
    const auto& m = h.store->moments.get()[0];
    EXPECT_EQ(m.likes, 4);
    EXPECT_TRUE(m.comments.empty());
    EXPECT_TRUE(log.contains("[MomentsSocial] hydrate failed momentID=1 cachedIndex=0 error=ZunoError.server(500, boom)"));
    // The list itself did load, so a failure while filling in one post goes to the log and does
    // not mark the whole feed as failed.
    EXPECT_EQ(h.store->feedError.get(), std::nullopt);
}

TEST(MomentsFeed, PreviewsAreFetchedOnlyForServerPicturesWithAnAddress) {
    zuno::test::LogCapture log;
    FeedHarness h;
    h.downloader->bodies[5] = {0xFF, 0xD8};
    h.downloader->bodies[8] = {1};
    // Of seven items three are requested. File 6 is a video, file id 0 names no file, 7 has no
    // address and 9 uses a scheme other than http or https. File 5 is resolved against the base, 8
    // is taken as it stands, and 10 is requested but has no body scripted, so its download fails.
    h.service->feedPages[0] = {{summary(1, 1, 0,
                                       {picture(1, 1, 5, "/m/5"), picture(1, 2, 6, "", 2), picture(1, 3, 0, "/m/0"),
                                        picture(1, 4, 7, ""), picture(1, 5, 8, "https://cdn.test/8"),
                                        picture(1, 6, 9, "ftp://cdn.test/9"), picture(1, 7, 10, "/m/10?sig=secret")})},
                               1};
    runTask(h.store->loadFeed(true));
    const auto& media = h.store->moments.get()[0].media;
    EXPECT_EQ(media[0].localPreviewData, (std::optional<Bytes>(Bytes{0xFF, 0xD8})));
    EXPECT_EQ(media[4].localPreviewData, (std::optional<Bytes>(Bytes{1})));
    EXPECT_EQ(media[1].localPreviewData, std::nullopt);
    // Compares the order too: downloads follow the media order of the post. The query of file 10
    // must reach the downloader unchanged, although the log has to leave it out.
    EXPECT_EQ(h.downloader->enqueued,
              (std::vector<std::pair<std::int64_t, std::string>>{
                  {5, "http://media.test/m/5"}, {8, "https://cdn.test/8"}, {10, "http://media.test/m/10?sig=secret"}}));
    EXPECT_TRUE(log.contains("[MomentsMediaHydrate] skip mediaFileID=7 momentID=1 emptyOrInvalidRemotePath="));
    EXPECT_TRUE(log.contains("[MomentsMediaHydrate] skip mediaFileID=9 momentID=1"));
    EXPECT_TRUE(log.contains("[MomentsMediaHydrate] image ready mediaFileID=5 momentID=1 bytes=2"));
    // A failed download is logged by its path alone: the query may be a presigned credential.
    EXPECT_TRUE(log.contains("[MomentsMediaHydrate] image failed mediaFileID=10 momentID=1 remotePath=/m/10"));
    EXPECT_FALSE(log.contains("secret"));
}

TEST(MomentsFeed, APostRemovedDuringItsDownloadGetsNoPreview) {
    zuno::test::LogCapture log;
    FeedHarness h;
    h.downloader->bodies[5] = {1};
    h.downloader->bodies[6] = {2};
    h.service->feedPages[0] = {{summary(1, 1, 0, {picture(1, 1, 5, "/m/5"), picture(1, 2, 6, "/m/6")}), summary(2, 1)}, 1};
    // Removes post 1 while its first picture is being fetched. The bytes for file 5 exist, so the
    // failure logged below comes from the missing post and not from the download. The store must
    // look the post up again after waiting, since post 2 has moved to index 0 and an old index
    // would give it the wrong preview.
    h.downloader->beforeProcess = [&](std::int64_t fileID) {
        if (fileID == 5) h.store->moments.modify([](std::vector<Moment>& list) { list.erase(list.begin()); });
    };
    runTask(h.store->loadFeed(true));
    EXPECT_EQ(ids(h.store->moments.get()), std::vector<std::int64_t>{2});
    EXPECT_TRUE(log.contains("[MomentsMediaHydrate] image failed mediaFileID=5 momentID=1"));
    EXPECT_EQ(h.downloader->enqueued.size(), 1u);  // the walk stops at the vanished post
}

// The refresh looks at the newest page once and asks again only for the loaded posts whose counts
// moved; a post the page brings that is not loaded stays out, and a failed look changes nothing.
TEST(MomentsFeed, ARefreshBringsMovedPostsUpToTheServer) {
    zuno::test::LogCapture log;
    FeedHarness h;
    h.service->feedPages[0] = {{summary(1, 42), summary(2, 43)}, 0};
    runTask(h.store->loadFeed(true));
    // The first load already asked for the likers of both posts; clearing the record leaves just
    // the calls made by the refresh.
    h.service->likerCalls.clear();

    // A reference into the fake, so these edits change the next answer for the newest page. Post 3
    // goes in front first, which moves posts 1 and 2 to indexes 1 and 2.
    auto& page = h.service->feedPages[0].first;
    page.insert(page.begin(), summary(3, 44));  // new since the load
    page[1].likeCount = 1;                     // post 1: liked
    page[2].commentCount = 1;                  // post 2: commented
    h.service->likers[1] = {43};
    h.service->comments[2] = {{90, 2, 42, 1, "hi", Date(5)}};
    runTask(h.store->refreshInteractions());
    // Post 2 changed in its comment count alone, yet its likers are asked for as well: a moved
    // count of either sort fetches the whole interaction again. Post 3 is not asked for, as it is
    // not loaded.
    EXPECT_EQ(h.service->likerCalls, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ids(h.store->moments.get()), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(h.store->moment(1)->likes, 1);
    ASSERT_EQ(h.store->moment(2)->comments.size(), 1u);
    EXPECT_EQ(h.store->moment(2)->comments[0].text, "hi");

    h.service->likerCalls.clear();
    // The counts now match what the first refresh stored, so the page is compared and no post is
    // asked for again.
    runTask(h.store->refreshInteractions());
    EXPECT_TRUE(h.service->likerCalls.empty()) << "nothing moved";

    h.service->listFailure = ZunoError::network("down");
    runTask(h.store->refreshInteractions());
    EXPECT_TRUE(log.contains("[MomentsSocial] refresh failed error=ZunoError.network(down)"));
    EXPECT_EQ(h.store->feedError.get(), std::nullopt) << "a background look does not put the feed in error";
    EXPECT_EQ(h.store->moment(2)->comments.size(), 1u);
}

} // namespace
} // namespace zuno::moments
