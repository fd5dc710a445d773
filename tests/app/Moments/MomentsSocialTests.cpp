#include <gtest/gtest.h>

#include "app/Moments/MomentsStore.hpp"
#include "tests/app/Moments/MomentsFakes.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::moments {
namespace {

using zuno::test::runTask;

Moment post(std::int64_t id, std::int64_t likes = 3, std::vector<std::string> likedBy = {}) {
    Moment m;
    m.id = id;
    m.authorID = 5;
    m.author = "Bo";
    m.likes = likes;
    m.likedBy = std::move(likedBy);
    return m;
}

struct SocialHarness {
    std::shared_ptr<fakes::FakeMomentsService> service = std::make_shared<fakes::FakeMomentsService>();
    std::shared_ptr<MomentsStore> store;
    explicit SocialHarness(std::int64_t me = 7, std::vector<Moment> list = {post(1)}) {
        store = std::make_shared<MomentsStore>(nullptr, nullptr, service, nullptr, me, list);
    }
    const Moment& first() const { return store->moments.get()[0]; }
};

TEST(MomentsSocial, LikeIsOptimisticThenHydratedFromTheServer) {
    SocialHarness h;
    h.store->updateCachedUserProfile(7, "Ann", "");
    h.service->likers[1] = {7};
    std::vector<bool> seen;
    auto sub = h.store->moments.subscribe([&](const std::vector<Moment>& list) { seen.push_back(list[0].isLiked); });
    runTask(h.store->toggleLike(1));
    EXPECT_EQ(h.service->liked, std::vector<std::int64_t>{1});
    EXPECT_TRUE(h.first().isLiked);
    EXPECT_EQ(h.first().likes, 1);  // the server's likers decide
    EXPECT_EQ(h.first().likedBy, std::vector<std::string>{"Ann"});
}

// Holds like calls until the test opens it, so the optimistic state can be looked at.
class GatedService : public fakes::FakeMomentsService {
public:
    bool open = false;
    Task<void> likeMoment(std::int64_t id) override {
        while (!open) co_await asio::post(mainExecutor(), asio::use_awaitable);
        co_await fakes::FakeMomentsService::likeMoment(id);
    }
    Task<void> unlikeMoment(std::int64_t id) override {
        while (!open) co_await asio::post(mainExecutor(), asio::use_awaitable);
        co_await fakes::FakeMomentsService::unlikeMoment(id);
    }
};

TEST(MomentsSocial, OptimisticLikeShowsAtOnceAndAFailureRollsBack) {
    struct Case {
        const char* name;
        std::int64_t me;
        std::int64_t likes;
        std::vector<std::string> likedBy;
        bool liked;
        std::int64_t likesAfter;
        std::vector<std::string> likedByAfter;
    };
    const Case cases[] = {
        {"like with cached nickname", 7, 3, {}, false, 4, {"Ann"}},
        {"negative count", 7, -4, {"X"}, false, 1, {"Ann", "X"}},
        {"no user: default author", 0, 0, {}, false, 1, {"我"}},
        {"name already listed", 7, 2, {"Ann"}, false, 3, {"Ann"}},
        {"unlike at zero", 7, 0, {"Ann", "我", "X"}, true, 0, {"X"}},
        {"unlike keeps other names", 7, 5, {"Ann", "Y"}, true, 4, {"Y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = post(1, c.likes, c.likedBy);
        m.isLiked = c.liked;
        SocialHarness h(c.me, {m});
        h.store->updateCachedUserProfile(7, "Ann", "");
        const Moment before = h.first();
        auto gated = std::make_shared<GatedService>();
        gated->likeFailure = ZunoError::network("offline");
        h.store->setMomentService(gated);
        bool done = false;
        asio::co_spawn(mainExecutor(), h.store->toggleLike(1), [&](std::exception_ptr) { done = true; });
        runUntil([&] { return h.first().isLiked != c.liked; }, std::chrono::seconds(2));
        EXPECT_EQ(h.first().isLiked, !c.liked);
        EXPECT_EQ(h.first().likes, c.likesAfter);
        EXPECT_EQ(h.first().likedBy, c.likedByAfter);
        gated->open = true;
        runUntil([&] { return done; }, std::chrono::seconds(2));
        EXPECT_EQ(h.first().isLiked, c.liked);
        EXPECT_TRUE(h.store->feedError.get()->starts_with("点赞失败：ZunoError.network(offline)"));
        if (c.likedBy.empty() || c.likedBy.front() != "Ann") {
            EXPECT_EQ(h.first().likedBy, before.likedBy);
        }
        if (!c.liked) {
            EXPECT_EQ(h.first().likes, std::max<std::int64_t>(c.likes, 0));
        }
    }
}

TEST(MomentsSocial, WithoutAServiceALikeIsTakenBackAtOnce) {
    zuno::test::LogCapture log;
    SocialHarness h;
    h.store->setMomentService(nullptr);
    const Moment before = h.first();
    runTask(h.store->toggleLike(1));
    EXPECT_EQ(h.first(), before);
    EXPECT_EQ(h.store->feedError.get(), std::optional<std::string>("点赞失败：moment_client_unavailable"));
    EXPECT_TRUE(log.contains("[MomentsSocial] like failed momentID=1 wasLiked=false error=moment_client_unavailable"));
    runTask(h.store->toggleLike(42));  // not loaded: nothing
    EXPECT_EQ(log.countStartingWith("[MomentsSocial] like failed"), 1u);
}

TEST(MomentsSocial, PostedCommentStaysOnceEvenBeforeTheServerListsIt) {
    zuno::test::LogCapture log;
    SocialHarness h;
    runTask(h.store->postComment(1, " \n "));
    EXPECT_TRUE(h.service->posted.empty());
    runTask(h.store->postComment(1, "  nice one \n"));
    EXPECT_EQ(h.service->posted, (std::vector<std::pair<std::int64_t, std::string>>{{1, "nice one"}}));
    ASSERT_EQ(h.first().comments.size(), 1u);
    EXPECT_EQ(h.first().comments[0].text, "nice one");
    EXPECT_EQ(h.first().comments[0].author, "我");
    EXPECT_EQ(h.first().comments[0].id, 900);

    h.service->commentFailure = ZunoError::server(403, "forbidden");
    runTask(h.store->postComment(1, "secret words"));
    EXPECT_EQ(h.first().comments.size(), 1u);
    EXPECT_EQ(h.store->feedError.get(), std::optional<std::string>("评论失败：ZunoError.server(403, forbidden)"));
    EXPECT_TRUE(log.contains("[MomentsSocial] comment failed momentID=1 bytes=12 error="));
    EXPECT_FALSE(log.contains("secret"));
}

TEST(MomentsSocial, DeviceCommentsNumberRepliesAndDeleteByAuthor) {
    auto m = post(1);
    m.comments = {MomentComment{4, CommentKind::text, "Bo", "a", std::nullopt, Date(1)},
                  MomentComment{9, CommentKind::text, "Cy", "b", std::nullopt, Date(1)}};
    SocialHarness h(7, {m, post(2)});
    h.store->addComment(1, CommentKind::voice, "Me", "0:03");
    EXPECT_EQ(h.first().comments.back().id, 10);
    h.store->addComment(2, CommentKind::text, "Me", "x");
    EXPECT_EQ(h.store->moments.get()[1].comments.back().id, 1);
    h.store->replyToComment(1, 4, "Me", "yes");
    EXPECT_EQ(h.first().comments.back().replyTo, std::optional<std::string>("Bo"));
    EXPECT_EQ(h.first().comments.back().kind, CommentKind::text);
    const auto count = h.first().comments.size();
    h.store->replyToComment(1, 99, "Me", "nobody");
    EXPECT_EQ(h.first().comments.size(), count);
    h.store->deleteOwnComment(1, 9, "Bo");
    EXPECT_EQ(h.first().comments.size(), count);
    h.store->deleteOwnComment(1, 9, "Cy");
    EXPECT_EQ(h.first().comments.size(), count - 1);
}

TEST(MomentsSocial, DeletionRemovesOnlyOnSuccess) {
    zuno::test::LogCapture log;
    SocialHarness h(7, {post(1), post(2)});
    h.service->deleteFailure = ZunoError::server(403, "forbidden");
    runTask(h.store->deleteMoment(1));
    EXPECT_EQ(h.store->moments->size(), 2u);
    EXPECT_EQ(h.store->feedError.get(), std::optional<std::string>("ZunoError.server(403, forbidden)"));
    h.service->deleteFailure.reset();
    runTask(h.store->deleteMoment(1));
    EXPECT_EQ(h.store->moments->size(), 1u);
    EXPECT_EQ(h.store->feedError.get(), std::nullopt);
    EXPECT_TRUE(log.contains("[MomentsDelete] succeeded momentID=1"));
    h.store->setMomentService(nullptr);
    runTask(h.store->deleteMoment(2));
    EXPECT_EQ(h.store->feedError.get(), std::optional<std::string>("moment_client_unavailable"));
    EXPECT_EQ(h.store->moments->size(), 1u);
}

TEST(MomentsSocial, LookupsSortNewestFirst) {
    auto a = post(1);
    a.createdAt = Date(10);
    auto b = post(2);
    b.createdAt = Date(30);
    auto c = post(3);
    c.createdAt = Date(20);
    c.authorID = 6;
    auto d = post(4);
    d.createdAt = Date(30);
    SocialHarness h(7, {a, b, c, d});
    std::vector<std::int64_t> got;
    for (const auto& m : h.store->momentsByAuthorID(5)) got.push_back(m.id);
    EXPECT_EQ(got, (std::vector<std::int64_t>{2, 4, 1}));
    EXPECT_EQ(h.store->momentsBy("Bo").size(), 4u);
    EXPECT_EQ(h.store->moment(3)->authorID, 6);
    EXPECT_EQ(h.store->moment(99), std::nullopt);
}

} // namespace
} // namespace zuno::moments
