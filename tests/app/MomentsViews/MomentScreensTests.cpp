/*
 * Drives the feed, the pages reached from it, the compose sheet and the viewer picker through a
 * test host, with fakes in place of the server. The feed tests mount the screen with no service
 * and wait for the error state, so the first load is over before they fill the store directly or
 * wire the fake and tap retry. From there a tap runs through the screen into the store and on to
 * the fake, and the checks read both the element tree and what the fake recorded. Answers that
 * arrive later are awaited with `runUntil`; refreshes and time labels move only when a test
 * advances the host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/Moments/MomentAuthorArchiveScreen.hpp"
#include "app/Moments/MomentComposeScreen.hpp"
#include "app/Moments/MomentDetailScreen.hpp"
#include "app/Moments/MomentViewerPickerScreen.hpp"
#include "app/Moments/MomentsScreen.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "tests/app/Moments/MomentsFakes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/app/MomentsViews/MomentsViewsFixture.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::momtest;
using namespace zuno::moments;
namespace fs = std::filesystem;

namespace {

FriendSummary friendOf(std::int64_t id, std::string nickname, std::string avatar = "") {
    FriendSummary f;
    f.userID = id;
    f.nickname = std::move(nickname);
    f.avatarURL = std::move(avatar);
    return f;
}

// A store that redraws whatever it is mounted with.
struct StoreHarness : ViewHarness {
    // `observe` is given a plain reference. The test declares its store before the harness, so the
    // store is destroyed after it.
    StoreHarness(std::shared_ptr<MomentsStore> store, std::function<View()> make) : ViewHarness(std::move(make)) { observe(*store); }
};

// A post as the service lists it: it has the author's id but no name, so a test that needs the
// name caches a profile for that id. A higher id makes an older post: id 1 is 121 seconds old, id
// 2 is 122.
MomentSummary summary(std::int64_t id, std::int64_t author, std::string text, int pictures = 0) {
    MomentSummary s;
    s.momentID = id;
    s.authorID = author;
    s.text = std::move(text);
    s.createdAt = Date::now().addingTimeInterval(-120 - id);
    for (int i = 0; i < pictures; ++i) {
        MomentMediaSummary m;
        m.mediaType = 1;
        m.sortOrder = i;
        s.mediaItems.push_back(m);
    }
    return s;
}

// A post as the store holds it, with the author's name filled in and visibility public. `age` is
// in seconds, so 600 puts a post behind one with the default 60. `isMine` is not set here; a test
// that wants an own post sets it.
Moment post(std::int64_t id, std::int64_t author, std::string name, std::string text, double age = 60) {
    Moment m;
    m.id = id;
    m.authorID = author;
    m.author = std::move(name);
    m.text = std::move(text);
    m.visibility = moments::MomentVisibility::public_;
    m.createdAt = Date::now().addingTimeInterval(-age);
    return m;
}

// Carries the author's name, while the service's comment records carry an author id. A test that
// uses both has to cache a profile that links the two.
MomentComment comment(std::int64_t id, std::string author, std::string text) {
    return MomentComment{id, CommentKind::text, std::move(author), std::move(text), std::nullopt, Date::now()};
}

// The fake service is created here but not wired to the store. Each test that needs it calls
// `setMomentService`, and until then a load ends in the error state.
struct Feed : ::testing::Test {
    std::shared_ptr<fakes::FakeMomentsService> service = std::make_shared<fakes::FakeMomentsService>();
    std::shared_ptr<MomentsScreen> screen = std::make_shared<MomentsScreen>();
    // Asks the current screen every time, because `useTheTestsClock` swaps the screen and a kept
    // store pointer would belong to the old one.
    std::shared_ptr<MomentsStore> store() { return screen->store(); }

    // The feed reads its times from the test's clock, which starts half a minute after `posted`.
    const Date posted{1'700'000'000};
    // Shared with the clock function below, so writing `*now` moves the time the labels read
    // without touching the host's own time. Members are initialised in order, so `posted` must
    // stand before this and `times` after it.
    std::shared_ptr<Date> now = std::make_shared<Date>(posted.addingTimeInterval(30));
    MomentsTimeOptions times{.now = [now = now] { return *now; }};
    // Call this before mounting the host or touching the store: it replaces the screen, and
    // anything set up on the earlier one is lost to the test.
    void useTheTestsClock() { screen = std::make_shared<MomentsScreen>(MomentsScreen::defaultRefreshInterval(), times); }
};

} // namespace

TEST_F(Feed, LoadsOnceShowsErrorThenRetriesIntoRows) {
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    EXPECT_TRUE(host.exists(Query::byId("MomentsScreen")));
    EXPECT_EQ(textOf(host, "MomentsErrorMessage"), "moment_client_unavailable") << "no server service wired";
    EXPECT_TRUE(host.exists(Query::byId("MomentCoverEmpty")));
    EXPECT_TRUE(host.exists(Query::byText("我"))) << "no cached profile: the header says 我";

    store()->setMomentService(service);
    // The key 0 is the cursor the first page is asked with, the same value the fake records in
    // `feedCursors`.
    service->feedPages[0] = {{summary(1, 5, "first"), summary(2, 6, "second")}, 0};
    host.tap(Query::byText("重试"));
    host.runUntil([&] { return host.exists(Query::byId("MomentRow-2")); });
    EXPECT_TRUE(host.exists(Query::byId("MomentRow-1")));
    EXPECT_FALSE(host.exists(Query::byId("MomentsErrorState")));
    // The first load failed before the fake was wired and left no trace in it, so the single
    // cursor comes from the retry.
    EXPECT_EQ(service->feedCursors, (std::vector<std::int64_t>{0})) << "retry loads the first page only";

    // A later error with posts on screen shows the posts, not the error state.
    store()->feedError = "boom";
    // The error was written straight into the store, so the host has to settle before the tree
    // reflects it.
    host.settle();
    EXPECT_FALSE(host.exists(Query::byId("MomentsErrorState")));
    EXPECT_TRUE(host.exists(Query::byId("MomentRow-1")));
}

TEST_F(Feed, RowLikesCommentsAndDeletesThroughTheStore) {
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    store()->setMomentService(service);
    // User 5 is the author of post 1 and the liker listed for post 2 below.
    store()->setCurrentUserID(5);
    auto mine = post(1, 5, "我", "mine");
    mine.isMine = true;
    store()->moments = {mine, post(2, 6, "Bo", "yours")};
    // Filled in before the tap, so a read of the likers after the like agrees with what the store
    // has already flipped to.
    service->likers[2] = {5};
    host.settle();
    EXPECT_TRUE(host.exists(Query::byId("MomentDelete-1")));
    EXPECT_FALSE(host.exists(Query::byId("MomentDelete-2"))) << "only an own post offers deletion";

    // Like: the panel closes in the same step and the store flips at once.
    host.tap(Query::byId("MomentActions-2"));
    EXPECT_TRUE(host.exists(Query::byId("MomentActionPanel-2")));
    EXPECT_TRUE(host.exists(Query::bySymbol("heart")));
    host.tap(Query::byLabel("赞"));
    EXPECT_FALSE(host.exists(Query::byId("MomentActionPanel-2")));
    // The panel closes at once but the call reaches the service later, so the record has to be
    // waited for.
    host.runUntil([&] { return !service->liked.empty(); });
    EXPECT_EQ(service->liked, std::vector<std::int64_t>{2});
    // The panel was closed by the like, so it is opened again to read the new state and to reach
    // the comment action.
    host.tap(Query::byId("MomentActions-2"));
    EXPECT_TRUE(host.exists(Query::bySymbol("heart.slash"))) << "the panel now offers the opposite";

    // Comment: blank text cannot be sent; a padded word goes out bare and the field closes at once.
    host.tap(Query::byLabel("评论"));
    EXPECT_FALSE(host.exists(Query::byId("MomentActionPanel-2")));
    host.type(Query::byId("MomentCommentField-2"), "  \n ");
    EXPECT_TRUE(host.get(Query::byId("MomentCommentSend-2")).disabled);
    // Submitting from the field does not go through the disabled button, so the blank check has to
    // hold on this path as well.
    host.submit(Query::byId("MomentCommentField-2"));
    EXPECT_TRUE(host.exists(Query::byId("MomentCommentField-2"))) << "a blank submit does nothing";
    host.type(Query::byId("MomentCommentField-2"), "  nice  ");
    host.tap(Query::byId("MomentCommentSend-2"));
    EXPECT_FALSE(host.exists(Query::byId("MomentCommentField-2")));
    host.runUntil([&] { return !service->posted.empty(); });
    EXPECT_EQ(service->posted, (std::vector<std::pair<std::int64_t, std::string>>{{2, "nice"}}));

    // Delete: cancel keeps the post, delete removes it once the server agrees.
    host.tap(Query::byId("MomentDelete-1"));
    EXPECT_EQ(host.alertTitle(), "删除这条朋友圈？");
    host.alertButton("取消");
    EXPECT_TRUE(service->deleted.empty());
    // Cancelling ended the first alert, so deleting starts again from the row.
    host.tap(Query::byId("MomentDelete-1"));
    host.alertButton("删除");
    host.runUntil([&] { return !host.exists(Query::byId("MomentRow-1")); });
    // Exactly one id: the cancelled round sent nothing, and the confirmed one was sent once.
    EXPECT_EQ(service->deleted, std::vector<std::int64_t>{1});
}

// A friend likes and comments on a post the feed shows: the feed follows the server while it
// shows, once per refresh interval, and a post's detail page opens on what the server holds now.
TEST_F(Feed, AFriendsLikeAndCommentShowWithoutARestart) {
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    store()->setMomentService(service);
    store()->setCurrentUserID(5);
    // The service names likers and commenters by id; this cached profile is what turns 6 into "Bo"
    // in `likedBy`.
    store()->updateCachedUserProfile(6, "Bo", "");
    service->feedPages[0] = {{summary(1, 5, "mine"), summary(2, 6, "yours")}, 0};
    host.tap(Query::byText("重试"));
    host.runUntil([&] { return host.exists(Query::byId("MomentRow-1")); });
    // A baseline taken after the retry, so the later checks count only the loads made by the
    // refresh.
    const auto looks = service->feedCursors.size();

    // On the server: Bo likes and comments.
    service->likers[1] = {6};
    // In these records the id comes first, then the post, then the author: comment 77 on post 1 by
    // user 6.
    service->comments[1] = {{77, 1, 6, 1, "好看", Date::now()}};
    // The counts in the feed page rise together with the lists. Post 2 keeps its counts, and the
    // check on `likerCalls` below shows that its likers are not fetched a second time.
    service->feedPages[0].first[0].likeCount = 1;
    service->feedPages[0].first[0].commentCount = 1;
    const auto interval = MomentsScreen::defaultRefreshInterval();
    // Stops one millisecond short and then takes the last one, which pins the refresh to the
    // interval itself and not merely to some time before it.
    host.advance(interval - std::chrono::milliseconds(1));
    EXPECT_EQ(service->feedCursors.size(), looks) << "nothing before the interval";
    host.advance(std::chrono::milliseconds(1));
    host.runUntil([&] { return host.exists(Query::byId("MomentComment-77")); });
    EXPECT_EQ(store()->moment(1)->comments.at(0).text, "好看");
    EXPECT_EQ(store()->moment(1)->likedBy, std::vector<std::string>{"Bo"});
    EXPECT_EQ(service->feedCursors.size(), looks + 1);
    // The one call for post 2 belongs to the load after the retry; the refresh added none.
    EXPECT_EQ(std::count(service->likerCalls.begin(), service->likerCalls.end(), 2), 1) << "an unmoved post is not asked again";

    // Bo comments again; the detail page shows it on opening, before any tick.
    service->comments[1].push_back({78, 1, 6, 1, "再来", Date::now()});
    // The feed page still reports one comment and no interval has been advanced, so nothing in the
    // feed announces comment 78. The page has to ask for the comments itself when it opens.
    host.tap(Query::byId("MomentText-1"));
    host.runUntil([&] { return host.exists(Query::byId("MomentDetailComment-78")); });
    EXPECT_TRUE(host.exists(Query::byId("MomentDetailScreen")));
}

// A post's time moves on while the feed shows: at the feed's tick its label reads the clock
// again, and nothing else of the row is drawn again.
TEST_F(Feed, PostTimesMoveOnWhileTheFeedShowsAndOnlyTheirLabelsAreDrawnAgain) {
    // Has to come before the host is made, since it replaces the screen that the host mounts.
    useTheTestsClock();
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    store()->setMomentService(service);
    auto post = summary(1, 6, "hello");
    // The clock stands 30 seconds after this moment, which still reads as just now.
    post.createdAt = posted;
    service->feedPages[0] = {{post}, 0};
    host.tap(Query::byText("重试"));
    host.runUntil([&] { return host.exists(Query::byId("MomentRow-1")); });
    EXPECT_EQ(host.valueOf(Query::byId("MomentTime-1")), "刚刚");
    // Keeps the address of a neighbouring element in the row. The same address after the tick
    // means that the element was kept, not built anew; the pointer is only compared, never read
    // through.
    const Node* author = &host.get(Query::byId("MomentAuthor-1"));

    *now = posted.addingTimeInterval(330);
    // Two clocks are at work: `*now` is what a label would read, the host's time decides when it
    // reads. The jump to 330 seconds therefore stays unseen until the tick, and then shows as 5
    // whole minutes, the half minute dropped.
    host.advance(times.tick - std::chrono::milliseconds(1));
    EXPECT_EQ(host.valueOf(Query::byId("MomentTime-1")), "刚刚") << "read again only at the tick";
    host.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(host.valueOf(Query::byId("MomentTime-1")), "5 分钟前");
    EXPECT_EQ(&host.get(Query::byId("MomentAuthor-1")), author) << "the row was drawn again";

    *now = posted.addingTimeInterval(50 * 60 + 30);
    // The last check ended right on a tick, so one full tick reaches the next. 3030 seconds read
    // as 50 minutes.
    host.advance(times.tick);
    EXPECT_EQ(host.valueOf(Query::byId("MomentTime-1")), "50 分钟前");
}

// The times on a post's page, a comment's page and an author's album move on with the feed's
// clock while they show.
TEST_F(Feed, TimesMoveOnOnAPostsPageACommentsPageAndAnAlbum) {
    useTheTestsClock();
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    store()->setMomentService(service);
    auto m = post(9, 6, "Bo", "看海");
    m.createdAt = posted;
    // The same comment is given to the fake below under author 21, with a profile naming that user
    // Ann. Whether the page shows the store's copy or the fetched one, the name, text and time
    // agree.
    m.comments = {MomentComment{1, CommentKind::text, "Ann", "美", std::nullopt, posted}};
    store()->moments = {m};
    store()->updateCachedUserProfile(21, "Ann", "");
    service->comments[9] = {{1, 9, 21, 1, "美", posted}};
    host.settle();
    // The clock moves on; the label reads it at the next tick, not before.
    auto after = [&](int seconds, const std::string& label) {
        *now = posted.addingTimeInterval(seconds);
        // The two steps add up to one whole tick. The pair returned holds the label one
        // millisecond before the tick and the label on it, so one comparison shows both that it
        // waited and that it moved. `label` is an element id, not the text.
        host.advance(times.tick - std::chrono::milliseconds(1));
        const auto before = host.valueOf(Query::byId(label));
        host.advance(std::chrono::milliseconds(1));
        return std::pair{before, host.valueOf(Query::byId(label))};
    };

    host.tap(Query::byId("MomentText-9"));
    ASSERT_TRUE(host.exists(Query::byId("MomentDetailScreen")));
    host.runUntil([&] { return host.exists(Query::byId("MomentCommentTime-1")); });
    EXPECT_EQ(host.valueOf(Query::byId("MomentCommentTime-1")), "刚刚");
    EXPECT_EQ(after(330, "MomentCommentTime-1"), (std::pair<std::string, std::string>{"刚刚", "5 分钟前"}));
    // The post's own label moved on the same tick, although the helper watched only the comment's.
    EXPECT_EQ(host.valueOf(Query::byId("MomentTime-9")), "5 分钟前");

    host.tap(Query::byId("MomentDetailComment-1"));
    ASSERT_TRUE(host.exists(Query::byId("MomentCommentThreadScreen")));
    // 1230 seconds make 20 minutes. The first half of the pair shows that the thread page opened
    // with the 5 minutes last read on the detail page.
    EXPECT_EQ(after(20 * 60 + 30, "MomentCommentTime-1"), (std::pair<std::string, std::string>{"5 分钟前", "20 分钟前"}));
    // Returns to the post's page, where the author header is.
    host.goBack();

    host.tap(Query::byId("MomentAuthorHeader"));
    ASSERT_TRUE(host.exists(Query::byId("MomentAuthorArchiveScreen")));
    // No tick has passed since the album opened: it reads the clock on being drawn, and that still
    // stands at 20 minutes.
    EXPECT_EQ(host.valueOf(Query::byId("MomentArchiveSummary")), "1 条动态 · 最近更新 20 分钟前");
    // An album row joins time and visibility in one label, so the tick must replace the time and
    // keep the public mark that `post` set.
    EXPECT_EQ(after(40 * 60 + 30, "MomentArchiveTime-9"), (std::pair<std::string, std::string>{"20 分钟前 · 公开", "40 分钟前 · 公开"}));
    EXPECT_EQ(host.valueOf(Query::byId("MomentArchiveSummary")), "1 条动态 · 最近更新 40 分钟前");
}

// A comment field opened on a row low in the feed comes into view above the bars.
TEST_F(Feed, ARowsCommentFieldOpensInView) {
    // No service is wired in this test; the rows come from the store alone.
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    std::vector<Moment> posts;
    // Eight posts make the feed long enough for the last row to lie low in it.
    for (std::int64_t id = 1; id <= 8; ++id) posts.push_back(post(id, 6, "Bo", "post " + std::to_string(id)));
    store()->moments = posts;
    host.settle();
    host.tap(Query::byId("MomentActions-8"));
    ASSERT_TRUE(host.tap(Query::byLabel("评论")));
    ASSERT_TRUE(host.exists(Query::byId("MomentCommentField-8")));
    const auto& shown = host.host().scrollsShown();
    // Checked before the entry is read, and it also shows that opening the field asks for one
    // scroll, not several.
    ASSERT_EQ(shown.size(), 1u);
    // The scroll aims at the row, not at the field inside it, so the row's element has to carry
    // the anchor in the page.
    EXPECT_EQ(shown[0].anchor, "MomentRow-8");
    EXPECT_EQ(shown[0].position, Alignment::bottom);
    // The page finds the row the host asks it to show: its element carries the anchor.
    const auto html = HtmlRenderer::toHtml(HtmlRenderer().render(host.host()));
    EXPECT_NE(html.find("data-anchor=\"MomentRow-8\""), std::string::npos) << "the page has no row to scroll to";
    // Closing it moves nothing.
    host.tap(Query::byId("MomentActions-8"));
    // The same action opens and closes the field. This second press closes it, and no scroll
    // request may be left over.
    host.tap(Query::byLabel("评论"));
    EXPECT_FALSE(host.exists(Query::byId("MomentCommentField-8")));
    EXPECT_TRUE(host.host().scrollsShown().empty());
}

TEST_F(Feed, VisibilityFilterAndTheTilesOpenThePreview) {
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    // No current user is set and `isMine` is not touched, so this post counts as someone else's.
    auto hidden = post(3, 6, "Bo", "private");
    hidden.visibility = moments::MomentVisibility::private_;
    // The preview's title is the first line of this text with its outer spaces cut and inner runs
    // reduced to one, giving "旅行 照片" without the second line.
    auto shown = post(4, 6, "Bo", "  旅行   照片 \n更多");
    for (const char* id : {"4-0", "4-1", "4-2"}) {
        MomentMedia item;
        item.id = id;
        shown.media.push_back(item);
    }
    // Only the first tile has bytes, and the tap goes to the second. A tile without a picture must
    // still open the preview, at its own position, 2 of 3.
    shown.media[0].localPreviewData = *png(20, 10);
    store()->moments = {hidden, shown};
    host.settle();
    EXPECT_FALSE(host.exists(Query::byId("MomentRow-3"))) << "another user's private post never shows";
    host.tap(Query::byId("MomentMediaTile-4-1"));
    ASSERT_TRUE(host.exists(Query::byId("MomentMediaPreviewScreen")));
    EXPECT_EQ(textOf(host, "MomentPreviewCounter"), "2 / 3");
    EXPECT_EQ(textOf(host, "MomentPreviewTitle"), "旅行 照片");
    host.tap(Query::byLabel("关闭预览"));
    EXPECT_FALSE(host.exists(Query::byId("MomentMediaPreviewScreen")));
}

// A post whose visibility the server did not tell claims none: no visibility action on its page,
// nothing after the time in its author's album. One that was told shows it.
TEST_F(Feed, APostOfUnknownVisibilityShowsNone) {
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    auto told = post(9, 6, "Bo", "看海");
    // A visibility other than public, so the label on the page cannot come from a default.
    told.visibility = moments::MomentVisibility::partialDeny;
    // Made ten minutes old, against one minute for the other post, and by the same author, so that
    // one album holds both.
    auto untold = post(10, 6, "Bo", "听雨", 600);
    untold.visibility = std::nullopt;
    store()->moments = {told, untold};
    host.settle();
    ASSERT_TRUE(host.exists(Query::byId("MomentRow-10")));

    host.tap(Query::byId("MomentText-9"));
    ASSERT_TRUE(host.exists(Query::byId("MomentDetailVisibility")));
    EXPECT_TRUE(host.exists(Query::byText("不给谁看")));
    host.goBack();
    host.tap(Query::byId("MomentText-10"));
    ASSERT_TRUE(host.exists(Query::byId("MomentDetailScreen")));
    EXPECT_FALSE(host.exists(Query::byId("MomentDetailVisibility")));
    // Looks for the public label as well: a missing visibility must not be passed off as public.
    EXPECT_FALSE(host.exists(Query::byText("公开")));

    host.tap(Query::byId("MomentAuthorHeader"));
    ASSERT_TRUE(host.exists(Query::byId("MomentAuthorArchiveScreen")));
    // Collects the strings of the text elements under one row, depth first, in the order they
    // stand in the tree. The walker is a `std::function` so that it can call itself.
    auto lines = [&](const std::string& id) {
        std::vector<std::string> out;
        std::function<void(const Node&)> walk = [&](const Node& n) {
            if (n.kind == Kind::text) out.push_back(n.text.str());
            for (const auto& c : n.children) walk(*c);
        };
        walk(host.get(Query::byId(id)));
        return out;
    };
    const auto toldLines = lines("MomentArchiveRow-9");
    // Asserted before index 1 is read. That second text holds the time, followed by the visibility
    // if there is one.
    ASSERT_EQ(toldLines.size(), 2u);
    EXPECT_TRUE(toldLines[1].ends_with(" · 不给谁看")) << toldLines[1];
    const auto untoldLines = lines("MomentArchiveRow-10");
    ASSERT_EQ(untoldLines.size(), 2u);
    // The dot separates time and visibility, so a line without it has nothing after the time.
    EXPECT_EQ(untoldLines[1].find("·"), std::string::npos) << untoldLines[1];
}

TEST_F(Feed, DetailRepliesLikersThreadAndAlbum) {
    TestHost host(screen);
    host.runUntil([&] { return host.exists(Query::byId("MomentsErrorState")); });
    store()->setMomentService(service);
    auto m = post(9, 6, "Bo", "看海");
    m.comments = {comment(1, "Ann", "美"), comment(2, "Cy", "哇")};
    m.likedBy = {"Ann", "Cy"};
    m.likes = 2;
    // Post 10 is older and by the same author, post 11 is by someone else. The album check at the
    // end relies on this to test both its order and its filter.
    store()->moments = {m, post(10, 6, "Bo", "older", 600), post(11, 7, "Cy", "other")};
    // The server keeps both comments, so the store's refresh after a send keeps them too.
    store()->updateCachedUserProfile(21, "Ann", "");
    store()->updateCachedUserProfile(23, "Cy", "");
    service->comments[9] = {{1, 9, 21, 1, "美", Date::now()}, {2, 9, 23, 1, "哇", Date::now()}};
    service->likers[9] = {21, 23};
    // Lets the rows written into the store be drawn before the first tap on them.
    host.settle();

    host.tap(Query::byId("MomentText-9"));
    ASSERT_TRUE(host.exists(Query::byId("MomentDetailScreen")));
    EXPECT_TRUE(host.exists(Query::byId("MomentDetailLikes")));
    EXPECT_EQ(host.get(Query::byId("MomentDetailLikes")).more().accessibilityLabel, "❤ 2");
    // Each comment is listed once, under the actions, and not again under the post.
    for (const std::string id : {"1", "2"}) {
        // Counts both ids a comment could be drawn under, the page's own list and the feed row's,
        // so a comment shown in the two places would give 2.
        std::size_t listed = 0;
        for (auto* n : host.host().visibleNodes())
            if (n->accessibilityId == "MomentDetailComment-" + id || n->accessibilityId == "MomentComment-" + id) ++listed;
        EXPECT_EQ(listed, 1u) << "comment " << id;
    }

    // A tap on a comment opens its page and makes the next send an answer to its author.
    host.tap(Query::byId("MomentDetailComment-1"));
    ASSERT_TRUE(host.exists(Query::byId("MomentCommentThreadScreen")));
    EXPECT_TRUE(host.exists(Query::byText("美")));
    host.type(Query::byId("MomentThreadReplyField"), " 谢谢 ");
    host.tap(Query::byId("MomentThreadReplySend"));
    host.runUntil([&] { return service->posted.size() == 1; });
    // The spaces around the typed word are cut and the prefix names the author of the opened
    // comment.
    EXPECT_EQ(service->posted.back().second, "回复 Ann：谢谢");
    host.goBack();
    ASSERT_TRUE(host.exists(Query::byId("MomentDetailScreen")));
    // Nothing has been typed here since the way back, so the field's text is its prompt, and that
    // names the person being answered.
    EXPECT_EQ(host.get(Query::byId("MomentDetailCommentField")).text.str(), "回复 Ann") << "the reply target survives the way back";
    host.type(Query::byId("MomentDetailCommentField"), " 好 ");
    host.tap(Query::byId("MomentDetailCommentSend"));
    host.runUntil([&] { return service->posted.size() == 2; });
    EXPECT_EQ(service->posted.back(), (std::pair<std::int64_t, std::string>{9, "回复 Ann：好"}));
    // A send from this page uses up the reply target, so the prompt is the plain one again.
    EXPECT_EQ(host.get(Query::byId("MomentDetailCommentField")).text.str(), "评论");

    // The comment action clears a reply target: a plain comment follows.
    host.tap(Query::byId("MomentDetailComment-2"));
    // Coming back leaves a reply to Cy set. If the comment action did not clear it, "ok" would go
    // out with a prefix.
    host.goBack();
    host.tap(Query::byText("评论"));
    host.type(Query::byId("MomentDetailCommentField"), "ok");
    host.tap(Query::byId("MomentDetailCommentSend"));
    host.runUntil([&] { return service->posted.size() == 3; });
    EXPECT_EQ(service->posted.back().second, "ok");

    host.tap(Query::byId("MomentDetailLikes"));
    ASSERT_TRUE(host.exists(Query::byId("MomentLikesScreen")));
    EXPECT_TRUE(host.exists(Query::byId("MomentLiker-Ann")));
    EXPECT_TRUE(host.exists(Query::byId("MomentLiker-Cy")));
    host.goBack();

    host.tap(Query::byText("公开"));
    ASSERT_TRUE(host.exists(Query::byId("MomentVisibilityScreen")));
    EXPECT_EQ(textOf(host, "MomentVisibilityTitle"), "公开");
    host.goBack();

    host.tap(Query::byId("MomentAuthorHeader"));
    ASSERT_TRUE(host.exists(Query::byId("MomentAuthorArchiveScreen")));
    EXPECT_EQ(textOf(host, "MomentArchiveName"), "Bo");
    // Only the start is compared, because these posts take their age from the real clock and the
    // rest depends on when the test runs.
    EXPECT_TRUE(textOf(host, "MomentArchiveSummary").starts_with("2 条动态 · 最近更新 ")) << textOf(host, "MomentArchiveSummary");
    // The visible rows are gathered in tree order. The 17 characters cut off are the length of
    // `MomentArchiveRow-`, which leaves the post id.
    std::vector<std::string> rows;
    for (auto* n : host.host().visibleNodes())
        if (n->accessibilityId.starts_with("MomentArchiveRow-")) rows.push_back(n->accessibilityId.substr(17));
    EXPECT_EQ(rows, (std::vector<std::string>{"9", "10"})) << "newest first, only that author";

    // The post going away turns its detail page into the missing page.
    host.goBack();
    // The step back has returned to the detail page of post 9, which is still open when its post
    // leaves the store.
    store()->moments = std::vector<Moment>{};
    host.settle();
    EXPECT_FALSE(host.exists(Query::byId("MomentDetailScreen")));
    EXPECT_TRUE(host.exists(Query::byText("动态已不存在")));
}

// Follows one draft from an empty refusal through picked files and chosen viewers to publishing.
// The steps build on each other: the media, the viewer and the text all stay in the same store
// until the last tap.
TEST(MomentComposeScreen, PicksCompressesKeepsRealTypesAndPublishes) {
    auto publisher = std::make_shared<fakes::FakePublisher>();
    auto uploader = std::make_shared<fakes::FakeUploader>();
    auto store = std::make_shared<MomentsStore>(nullptr, publisher, nullptr, uploader, 5);
    auto account = std::make_shared<fakes::FakeAccountService>();
    account->friends = {friendOf(12, "李四")};
    store->setAccountService(account);
    // Owns the open flag and lends it to the sheet as a binding, so the sheet can close itself and
    // the test sees it leave the tree.
    struct Sheet : Component {
        std::shared_ptr<MomentsStore> store;
        State<bool> open{true};
        View body() override {
            return Text("feed").sheet(open.binding(), [s = store] { return MomentComposeScreen::make(s); });
        }
    };
    auto sheet = std::make_shared<Sheet>();
    sheet->store = store;
    TestHost host(sheet);
    ASSERT_TRUE(host.exists(Query::byId("MomentComposeScreen")));
    EXPECT_TRUE(host.exists(Query::byText("添加媒体 0/9")));

    // Publishing nothing keeps the sheet with the store's refusal.
    host.tap(Query::byId("MomentComposePublish"));
    // The refusal comes back through the store, so it is waited for and not expected right after
    // the tap.
    host.runUntil([&] { return host.exists(Query::byId("MomentComposeError")); });
    EXPECT_EQ(textOf(host, "MomentComposeError"), "请输入文字或添加媒体后再发布");

    const fs::path dir = paths::makeTempDirectory();
    // Writes the bytes as they are and returns the full path, the form in which the picker hands
    // over its files.
    auto write = [&](const char* name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return (dir / name).string();
    };
    // 2100 pixels wide, just over the 2048 limit, so the picture has to be scaled down and not
    // merely encoded again.
    const auto big = write("big.png", *media::encodePng(solid(2100, 30, 10, 200, 10)));
    // Begins with the PNG signature and then breaks off: recognisable by type, impossible to
    // decode.
    const auto broken = write("broken.png", Bytes{0x89, 'P', 'N', 'G', 0, 0, 1});
    const auto gif = write("anim.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0});
    const auto movie = write("clip.mp4", Bytes{0, 0, 0, 24, 'f', 't', 'y', 'p'});
    host.tap(Query::byId("MomentComposeAddMedia"));
    // Five paths are picked, but the last file was never written. One unreadable file must not
    // cost the other four.
    ASSERT_TRUE(host.completePiece("photoPicker", {big, broken, gif, movie, (dir / "gone.mov").string()}));
    // Waits for both results, the four drafts and the error, since the checks below read both and
    // either might come first.
    host.runUntil([&] { return store->draftMedia.get().size() == 4 && store->publishError.get().has_value(); });
    const auto& draft = store->draftMedia.get();
    ASSERT_EQ(draft.size(), 4u);
    EXPECT_EQ(draft[0].mimeType, "image/jpeg");
    auto decoded = media::decodeImage(*draft[0].localPreviewData);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 2048) << "bounded to 2048";
    EXPECT_EQ(draft[1].mimeType, "image/png") << "compression failed: its own type, never image/jpeg";
    // What could not be compressed is kept byte for byte, so its type and its content still belong
    // together.
    EXPECT_EQ(*draft[1].localPreviewData, (Bytes{0x89, 'P', 'N', 'G', 0, 0, 1}));
    EXPECT_EQ(draft[2].mimeType, "image/gif");
    EXPECT_EQ(draft[3].kind, MomentMediaKind::video);
    ASSERT_TRUE(draft[3].localFileURL);
    // The video is held as a file, not as bytes in memory, and its path is no longer the one that
    // was picked.
    EXPECT_EQ(draft[3].localFileURL->parent_path(), store->draftDirectory()) << "the copy lives with the draft's private files";
    EXPECT_TRUE(draft[0].id.starts_with("picked-"));
    // The sheet names the file, not the copy's error text.
    EXPECT_EQ(store->publishError.get(), std::optional<std::string>("视频读取失败：无法读取 gone.mov"));
    host.settle();
    EXPECT_TRUE(host.exists(Query::byText("添加媒体 4/9")));
    EXPECT_TRUE(host.exists(Query::byText("上传队列")));

    // Partial visibility opens the picker, whose choice stays in the store.
    host.choose(Query::byId("MomentComposeVisibility"), "部分可见");
    host.tap(Query::byId("MomentComposeViewers"));
    ASSERT_TRUE(host.exists(Query::byId("MomentViewerPickerScreen")));
    // The friends come from the account service after the page opens, so the row is waited for.
    host.runUntil([&] { return host.exists(Query::byId("MomentViewer-12")); });
    host.tap(Query::byId("MomentViewer-12"));
    EXPECT_EQ(store->selectedViewerIDs.get(), (std::set<std::int64_t>{12}));
    EXPECT_TRUE(host.exists(Query::bySymbol("checkmark.circle.fill")));
    host.goBack();
    // The number is the size of the selection in the store, read again by the sheet after the
    // picker has gone.
    EXPECT_TRUE(host.exists(Query::byText("选择联系人 1")));

    host.type(Query::byId("MomentComposeText"), "海边");
    host.tap(Query::byId("MomentComposePublish"));
    // The sheet leaving the tree is the sign that publishing went through; the refused attempt
    // earlier left it open.
    host.runUntil([&] { return !host.exists(Query::byId("MomentComposeScreen")); });
    // One call in all: the empty attempt at the start was turned away before it reached the
    // publisher.
    ASSERT_EQ(publisher->calls.size(), 1u);
    EXPECT_EQ(publisher->calls[0].text, "海边");
    EXPECT_EQ(publisher->calls[0].include, std::vector<std::int64_t>{12});
    // The new post stands at the front of the store's list, ahead of anything older.
    EXPECT_EQ(store->moments.get().front().text, "海边");
    fs::remove_all(dir);
}

// A tap on the sheet's form ends the typing, a tap into a field starts it.
TEST(MomentComposeScreen, ATapOnTheFormEndsTheTyping) {
    auto store = std::make_shared<MomentsStore>();
    auto sheet = std::make_shared<ViewHarness>([store] { return MomentComposeScreen::make(store); });
    TestHost host(sheet);
    // Set up after the screen is mounted, so it sees only what the taps below write to the log.
    zuno::test::LogCapture log;
    host.tap(Query::byId("MomentComposeText"));
    host.type(Query::byId("MomentComposeText"), "海边");
    EXPECT_FALSE(log.contains("dismiss keyboard"));
    // A heading, not a field, so the tap lands on the form itself.
    host.tap(Query::byText("发布设置"));
    EXPECT_TRUE(log.contains("[MomentComposeScreen] dismiss keyboard reason=form tap hadFocus=true"));
    host.tap(Query::byText("媒体"));
    // The message differs from the first in its last word, so the earlier line cannot satisfy this
    // check.
    EXPECT_TRUE(log.contains("[MomentComposeScreen] dismiss keyboard reason=form tap hadFocus=false")) << "the focus was gone";
    // Ending the typing takes the focus away and leaves the text in the draft.
    EXPECT_EQ(store->draftText.get(), "海边");
}

TEST(MomentComposePictures, CompressionAndTypes) {
    struct Case {
        const char* name;
        Bytes data;
        bool compressed;
        std::string file, mime;
    };
    // A compressed picture is JPEG whatever its file is called, so `a.png` gives image/jpeg. Bytes
    // left as they were are typed by what can be told: a known signature, as with the HEIC header
    // in a file named `x`, or the name, as with `a.jpg`. With neither, the type is the generic
    // octet stream.
    const Case cases[] = {
        {"png compressed", *media::encodePng(solid(10, 8, 1, 2, 3)), true, "a.png", "image/jpeg"},
        {"undecodable png", Bytes{0x89, 'P', 'N', 'G', 1}, false, "a.png", "image/png"},
        {"unknown bytes named jpg", Bytes{1, 2, 3}, false, "a.jpg", "image/jpeg"},
        {"unknown bytes, unknown name", Bytes{1, 2, 3}, false, "a.bin", "application/octet-stream"},
        {"heic by signature", Bytes{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, false, "x", "image/heic"},
    };
    for (const auto& c : cases) {
        auto out = compressedPickedImageData(c.data);
        EXPECT_EQ(out.compressed, c.compressed) << c.name;
        // Compressed bytes naturally differ from the input, so equality is asked only where
        // nothing was changed.
        if (!c.compressed) {
            EXPECT_EQ(out.data, c.data) << c.name;
        }
        EXPECT_EQ(pickedPictureMimeType(out, c.file), c.mime) << c.name;
    }
    // Scaling 3000 by 1 down to a width of 2048 would make the height about 0.68; it has to stay
    // at 1 pixel, not drop to 0. The source is black with alpha 0, so merely dropping the alpha
    // would give black.
    auto jpeg = compressedPickedImageData(*media::encodePng(solid(3000, 1, 0, 0, 0, 0)));
    ASSERT_TRUE(jpeg.compressed);
    auto img = media::decodeImage(jpeg.data);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 2048);
    EXPECT_EQ(img->height, 1);
    // JPEG does not keep exact values, so near white is enough.
    EXPECT_GT(img->rgba[0], 240) << "transparent comes out white";

    auto test = momentTestImageMedia();
    EXPECT_TRUE(test.id.starts_with("uitest-image-"));
    EXPECT_EQ(test.mimeType, "image/png");
    auto png = media::decodeImage(*test.localPreviewData);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 16);
}

TEST(MomentViewerPickerScreen, OffersTheRealFriendsAndTogglesOnlyTheirIdsInPlace) {
    auto account = std::make_shared<fakes::FakeAccountService>();
    // The second friend has a nickname of spaces only and no avatar, which covers the fallback
    // name and the row without an image.
    account->friends = {friendOf(31, "Bob", "/avatars/31.png"), friendOf(47, "  ")};
    auto store = std::make_shared<MomentsStore>();
    store->setAccountService(account);
    // The base address ends in a slash and the avatar path begins with one; the joined address
    // checked below has a single slash between them.
    store->setMediaDownloader(nullptr, "http://127.0.0.1:9/");
    // User 99 is selected but is not among the friends. It gets no row, and the taps below must
    // not drop it.
    store->selectedViewerIDs = std::set<std::int64_t>{99};
    auto harness = std::make_shared<StoreHarness>(store, [&] { return NavigationStack(MomentViewerPickerScreen{store}.body()); });
    TestHost host(harness);
    host.runUntil([&] { return host.exists(Query::byId("MomentViewer-47")); });
    // The friend list's names and avatars; no fixed contacts.
    EXPECT_TRUE(host.exists(Query::byText("Bob")));
    EXPECT_TRUE(host.exists(Query::byText("用户47"))) << "a blank nickname reads as the user";
    EXPECT_FALSE(host.exists(Query::byId("MomentViewer-11")));
    const auto images = host.findAll(Query::byKind(Kind::asyncImage));
    // One image for two rows: the friend without an avatar loads none.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.front()->more().url, "http://127.0.0.1:9/avatars/31.png");
    // Two empty marks, so neither friend starts out selected; 99 adds no mark of its own.
    EXPECT_EQ(host.findAll(Query::bySymbol("circle")).size(), 2u);

    host.tap(Query::byId("MomentViewer-31"));
    EXPECT_EQ(store->selectedViewerIDs.get(), (std::set<std::int64_t>{31, 99}));
    EXPECT_EQ(host.findAll(Query::bySymbol("checkmark.circle.fill")).size(), 1u);
    host.tap(Query::byId("MomentViewer-31"));
    EXPECT_EQ(store->selectedViewerIDs.get(), (std::set<std::int64_t>{99})) << "twice is as before; the unoffered id stays";

    // A failed load keeps the list it had; no friends at all say so.
    account->friendsFailure = ZunoError::network("down");
    // Runs the load to its end before going on, so the list can be checked straight away.
    zuno::test::runTask(store->loadViewerFriends());
    EXPECT_EQ(store->viewerFriends.get()->size(), 2u);
    account->friendsFailure.reset();
    // An empty answer that succeeds replaces the list, unlike the failure above, and only then
    // does the empty text appear. The failure has to be reset first, or this load would fail as
    // well.
    account->friends.clear();
    zuno::test::runTask(store->loadViewerFriends());
    host.settle();
    EXPECT_TRUE(host.exists(Query::byText("暂无可选择的好友")));
}
