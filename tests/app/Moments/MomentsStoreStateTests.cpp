#include <gtest/gtest.h>

#include "app/Moments/MomentsSessionWiring.hpp"
#include "app/Moments/MomentsStore.hpp"
#include "tests/app/Moments/MomentsFakes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::moments {
namespace {

Moment moment(std::int64_t id, std::int64_t authorID, MomentVisibility v = MomentVisibility::friends, bool isMine = false) {
    Moment m;
    m.id = id;
    m.authorID = authorID;
    m.author = "a" + std::to_string(id);
    m.visibility = v;
    m.isMine = isMine;
    return m;
}

std::vector<std::int64_t> momentIDs(const std::vector<Moment>& list) {
    std::vector<std::int64_t> out;
    for (const auto& m : list) out.push_back(m.id);
    return out;
}

TEST(MomentsStoreState, ANewStoreStartsEmptyAtEveryInitialValue) {
    zuno::test::LogCapture log;
    auto store = std::make_shared<MomentsStore>();
    EXPECT_TRUE(store->moments->empty());
    EXPECT_EQ(store->draftText.get(), "");
    EXPECT_TRUE(store->draftMedia->empty());
    EXPECT_EQ(store->draftVisibility.get(), MomentVisibility::friends);
    EXPECT_TRUE(store->selectedViewerIDs->empty());
    EXPECT_EQ(store->publishState.get(), "draft");
    EXPECT_EQ(store->publishError.get(), std::nullopt);
    EXPECT_EQ(store->feedCursor.get(), 0);
    EXPECT_EQ(store->mineCursor.get(), 0);
    EXPECT_EQ(store->momentCoverState.get(), "idle");
    EXPECT_EQ(store->momentCoverPreviewData.get(), std::nullopt);
    EXPECT_TRUE(store->userProfilesByID->empty());
    EXPECT_EQ(store->currentUserID(), 0);
    EXPECT_TRUE(store->visibleMoments(0, true).empty());
    EXPECT_TRUE(store->validateVisibility());
    EXPECT_TRUE(log.lines().empty());  // the initialiser logs nothing
}

TEST(MomentsStoreState, TheUserIDDecidesWhichPostsAreOwn) {
    std::vector<Moment> list{moment(1, 7), moment(2, 8), moment(3, 0, MomentVisibility::friends, true)};
    auto store = std::make_shared<MomentsStore>(nullptr, nullptr, nullptr, nullptr, 7, list);
    EXPECT_TRUE(store->moments.get()[0].isMine);
    EXPECT_FALSE(store->moments.get()[1].isMine);
    EXPECT_TRUE(store->moments.get()[2].isMine);  // no author: keeps its flag

    for (std::int64_t none : {0, -3}) {
        store->setCurrentUserID(none);
        EXPECT_EQ(store->currentUserID(), none);
        EXPECT_FALSE(store->moments.get()[0].isMine);
        EXPECT_FALSE(store->moments.get()[1].isMine);
        EXPECT_TRUE(store->moments.get()[2].isMine);
    }
    store->setCurrentUserID(8);
    EXPECT_TRUE(store->moments.get()[1].isMine);
}

TEST(MomentsStoreState, ServiceSeamFollowsTheClientAndSettersLog) {
    zuno::test::LogCapture log;
    auto service = std::make_shared<fakes::FakeMomentsService>();
    auto store = std::make_shared<MomentsStore>(nullptr, nullptr, service);
    store->moments = std::vector<Moment>{moment(1, 2)};
    store->draftText = std::string("kept");
    store->feedCursor = std::int64_t{55};

    zuno::test::runTask(store->loadMine(false));
    EXPECT_EQ(service->mineCursors, std::vector<std::int64_t>{0});  // the album keeps its own cursor

    store->setZunoClient(nullptr);
    EXPECT_TRUE(log.contains("[MomentsStore] setZunoClient hasClient=false"));
    // Removing the client removes the service given at creation, and nothing else.
    zuno::test::runTask(store->toggleLike(1));
    EXPECT_EQ(store->feedError.get(), std::optional<std::string>("点赞失败：moment_client_unavailable"));
    EXPECT_EQ(store->draftText.get(), "kept");
    EXPECT_EQ(store->feedCursor.get(), 55);
    EXPECT_EQ(momentIDs(store->moments.get()), std::vector<std::int64_t>{1});

    store->setZunoRuntime(nullptr);
    store->setMediaUploader(nullptr);
    store->setMediaDownloader(nullptr, std::nullopt);
    EXPECT_TRUE(log.contains("[MomentsStore] setZunoRuntime hasRuntime=false"));
    EXPECT_TRUE(log.contains("[MomentsStore] setMediaUploader hasUploader=false"));
    EXPECT_TRUE(log.contains("[MomentsStore] setMediaDownloader hasDownloader=false mediaBaseURL=nil"));
    store->setMediaDownloader(std::make_shared<fakes::FakeDownloader>(), "http://127.0.0.1:18090/");
    EXPECT_TRUE(log.contains("[MomentsStore] setMediaDownloader hasDownloader=true mediaBaseURL=http://127.0.0.1:18090/"));
}

TEST(MomentsStoreState, VisibleMomentsFilterByVisibilityAndOwnArchive) {
    struct Case {
        const char* name;
        Moment m;
        std::int64_t viewer;
        bool selfArchive;
        bool shown;
    };
    auto allow = moment(1, 5, MomentVisibility::partialAllow);
    allow.allowedViewerIDs = {9};
    auto deny = moment(1, 5, MomentVisibility::partialDeny);
    deny.deniedViewerIDs = {9};
    const Case cases[] = {
        {"own private in archive", moment(1, 0, MomentVisibility::private_, true), 5, true, true},
        {"own private in feed", moment(1, 0, MomentVisibility::private_, true), 5, false, false},
        {"other's private", moment(1, 6, MomentVisibility::private_), 5, true, false},
        {"public", moment(1, 6, MomentVisibility::public_), 5, false, true},
        {"friends to viewer 0", moment(1, 6, MomentVisibility::friends), 0, false, true},
        {"allow lists viewer", allow, 9, false, true},
        {"allow without viewer", allow, 8, false, false},
        {"empty allow, own archive", moment(1, 0, MomentVisibility::partialAllow, true), 1, true, true},
        {"empty allow, feed", moment(1, 0, MomentVisibility::partialAllow, true), 1, false, false},
        {"deny lists viewer", deny, 9, false, false},
        {"deny other viewer", deny, 8, false, true},
        {"empty deny", moment(1, 5, MomentVisibility::partialDeny), 3, false, true},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<MomentsStore>(nullptr, nullptr, nullptr, nullptr, 0, std::vector<Moment>{c.m});
        EXPECT_EQ(store->visibleMoments(c.viewer, c.selfArchive).size(), c.shown ? 1u : 0u) << c.name;
    }
}

TEST(MomentsStoreState, VisibleMomentsKeepListOrder) {
    std::vector<Moment> list{moment(3, 1), moment(1, 1, MomentVisibility::private_), moment(2, 1, MomentVisibility::public_)};
    auto store = std::make_shared<MomentsStore>(nullptr, nullptr, nullptr, nullptr, 0, list);
    EXPECT_EQ(momentIDs(store->visibleMoments(4, false)), (std::vector<std::int64_t>{3, 2}));
}

TEST(MomentsStoreState, ValidateVisibilityNeedsViewersOnlyForPartialCases) {
    struct Case {
        MomentVisibility v;
        std::set<std::int64_t> viewers;
        bool valid;
    };
    const Case cases[] = {{MomentVisibility::partialAllow, {}, false}, {MomentVisibility::partialDeny, {}, false},
                          {MomentVisibility::partialDeny, {4}, true},  {MomentVisibility::partialAllow, {4}, true},
                          {MomentVisibility::private_, {}, true},      {MomentVisibility::friends, {}, true}};
    auto store = std::make_shared<MomentsStore>();
    for (const auto& c : cases) {
        store->draftVisibility = c.v;
        store->selectedViewerIDs = c.viewers;
        EXPECT_EQ(store->validateVisibility(), c.valid) << rawValue(c.v) << " " << c.viewers.size();
    }
}

TEST(MomentsStoreState, SampleMomentsAreTenFixedPostsNothingShows) {
    const auto& samples = MomentsStore::sampleMoments();
    EXPECT_EQ(&samples, &MomentsStore::sampleMoments());
    EXPECT_EQ(momentIDs(samples), (std::vector<std::int64_t>{3010, 3009, 3008, 3007, 3001, 3006, 3002, 3005, 3004, 3003}));
    EXPECT_EQ(samples[6].media.size(), 9u);
    EXPECT_EQ(samples[6].media[1].kind, MomentMediaKind::video);
    EXPECT_EQ(samples[2].comments[1].replyTo, std::optional<std::string>("王五"));
    EXPECT_EQ(samples[4].comments[1].kind, CommentKind::voice);
    EXPECT_TRUE(samples[8].isLiked && samples[8].isMine);
    EXPECT_LT(samples[4].createdAt, samples[0].createdAt);  // moment 5 is 18 minutes old
    EXPECT_GT(samples[4].createdAt, samples[1].createdAt);

    auto store = std::make_shared<MomentsStore>(nullptr, nullptr, nullptr, nullptr, 0, samples);
    const auto forViewer1 = momentIDs(store->visibleMoments(1, false));
    EXPECT_EQ(std::count(forViewer1.begin(), forViewer1.end(), 3003), 0);
    EXPECT_EQ(std::count(forViewer1.begin(), forViewer1.end(), 3002), 1);
    const auto forViewer2 = momentIDs(store->visibleMoments(2, false));
    EXPECT_EQ(std::count(forViewer2.begin(), forViewer2.end(), 3002), 0);
    store->setCurrentUserID(42);
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(store->moments.get()[i].isMine, samples[i].isMine);
    // The store never starts from them.
    EXPECT_TRUE(std::make_shared<MomentsStore>()->moments->empty());
}

TEST(MomentsSessionWiring, MediaBaseIsTheAPIBaseOfTheAccountEndpoint) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://127.0.0.1:18090/v1/rpc", "http://127.0.0.1:18090/"},
        {"https://api.example.test/zuno/v1/rpc", "https://api.example.test/zuno/"},
        {"https://api.example.test/v1/rpc/", "https://api.example.test/"},
        {"::not a url", std::nullopt},
    };
    for (const auto& [auth, base] : cases) EXPECT_EQ(momentsMediaBaseURL(auth), base) << auth;
}

} // namespace
} // namespace zuno::moments
