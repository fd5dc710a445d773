// The video tab against the development server's world, through the real client.
#include <gtest/gtest.h>

#include <set>

#include "app/App/AppRouter.hpp"
#include "app/App/MainTabShell.hpp"
#include "app/VideoFeed/VideoFeedScreen.hpp"
#include "app/VideoFeed/VideoFeedStore.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Network/ZunoClient.hpp"
#include "platform/ui/TestHost.hpp"
#include "tests/app/DevWorldSessions.hpp"
#include "tests/support/dev/DevWorld.hpp"

namespace zuno {
namespace {

using namespace ui;

// Runs the real client and screens against an in-process server world whose state the tests can
// read directly. A test first sets the session, by signIn or by hand, and then mounts, because
// mount hands over whatever session is set at that moment.
class VideoFeedWorld : public ::testing::Test {
protected:
    std::shared_ptr<test::DevMailbox> mailbox = std::make_shared<test::DevMailbox>();
    // Built from the mailbox, so it has to stay declared after it: members are initialised in
    // declaration order.
    dev::DevWorld dev{0, test::DevMailbox::receiver(mailbox)};
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>();
    std::shared_ptr<ZunoSession> session;

    // Signs in the first seeded user with the code delivered to the mailbox. The returned id is
    // the key under which the world records that user's likes.
    std::int64_t signIn() {
        const auto& person = dev.seededUsers().at(0);
        session = test::signInByCode(dev, *mailbox, person.email, "");
        return person.id;
    }

    std::unique_ptr<TestHost> mount(std::shared_ptr<Component> root) {
        // Objects are registered by type, which is how the mounted components find the session and
        // the router.
        EnvironmentValues env;
        env.objects.push_back({typeid(ZunoSession), session});
        env.objects.push_back({typeid(AppRouter), router});
        auto t = std::make_unique<TestHost>(std::move(root), env);
        t->settle();
        return t;
    }

    // The tab shown, its first page in.
    std::unique_ptr<TestHost> openTab() {
        auto t = mount(std::make_shared<MainTabShell>(router));
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(t->selectTab("短视频"));
        EXPECT_TRUE(t->runUntil([&] { return t->exists(Query::byId("NativeVideoFeedPager")); })) << t->dump();
        t->settle();
        return t;
    }

    // Reaches the store through the component that owns the view. The cast is on a reference, so
    // another kind of owner throws instead of giving null. Callers keep the host in scope while
    // they use the result.
    static VideoFeedStore& storeOf(TestHost& t) {
        auto owner = t.get(Query::byId("VideoFeedScreen")).owner.lock();
        return *dynamic_cast<VideoFeedScreen&>(*owner).store();
    }

    static std::vector<std::string> descriptions(const VideoFeedStore& store) {
        std::vector<std::string> out;
        for (const auto& v : store.videos.get()) out.push_back(v.description);
        return out;
    }

    // What a person reads under the seeded video `n`: its caption.
    static std::string clip(int n) { return std::string(dev::DevWorld::seededVideoCaption(n)); }
};

// Thirty videos are seeded and a page holds twenty, so the second load brings the last ten.
TEST_F(VideoFeedWorld, TheTabShowsTheFirstTwentyAndTheNextPageAppendsTheRest) {
    ASSERT_EQ(dev.world().videos().size(), static_cast<std::size_t>(dev::DevWorld::seededVideoCount));
    signIn();
    auto t = openTab();
    auto& store = storeOf(*t);
    ASSERT_EQ(store.videos.get().size(), 20u);
    std::vector<std::string> first;
    for (int i = 1; i <= 20; ++i) first.push_back(clip(i));
    EXPECT_EQ(descriptions(store), first);
    const ShortVideo& top = store.videos.get().front();
    EXPECT_EQ(top.author, "Zunora");
    EXPECT_EQ(top.description, "清晨的山间云海");
    // The caption travels as the percent-encoded last component of the address; decoding it gives
    // the description checked just above.
    EXPECT_EQ(top.playlistURL,
              "https://media.zunora.test/feed/clip-01/%E6%B8%85%E6%99%A8%E7%9A%84%E5%B1%B1%E9%97%B4%E4%BA%91%E6%B5%B7");
    EXPECT_TRUE(t->exists(Query::byId("VideoPage-" + std::to_string(top.id))));
    EXPECT_TRUE(t->exists(Query::byText("清晨的山间云海")));
    EXPECT_EQ(store.phase.get(), VideoPlaybackPhase::playing);

    // The kept cursor asks for what follows the first page.
    test::runTask(store.loadFeed(false));
    ASSERT_EQ(store.videos.get().size(), 30u);
    std::vector<std::string> all = first;
    for (int i = 21; i <= 30; ++i) all.push_back(clip(i));
    EXPECT_EQ(descriptions(store), all);
    // A set folds repeats together, so a size of 30 means no video came with both pages.
    std::set<std::int64_t> ids;
    for (const auto& v : store.videos.get()) ids.insert(v.id);
    EXPECT_EQ(ids.size(), 30u);
}

// Follows a like from the gesture to the server's own record. The second seeded user's likes stay
// empty, so the record belongs to the one who tapped.
TEST_F(VideoFeedWorld, ADoubleTapLikeIsRecordedForThatUser) {
    const auto me = signIn();
    auto t = openTab();
    auto& store = storeOf(*t);
    const std::int64_t id = store.videos.get().front().id;
    ASSERT_TRUE(t->doubleTap(Query::byId("VideoPage-" + std::to_string(id))));
    // Waits on the server's state, because the heart on screen changes before the request has
    // arrived.
    ASSERT_TRUE(t->runUntil([&] { return dev.world().videoLikes(me).count(id) == 1; }));
    t->settle();
    EXPECT_TRUE(t->exists(Query::bySymbol("heart.fill")));
    EXPECT_TRUE(store.videos.get().front().liked);
    EXPECT_EQ(store.loadError.get(), std::nullopt);
    EXPECT_TRUE(dev.world().videoLikes(dev.seededUsers().at(1).id).empty());
}

TEST_F(VideoFeedWorld, LikesTheServerRefusesAreTakenBack) {
    const auto me = signIn();
    auto t = openTab();
    auto& store = storeOf(*t);
    // Refusal is switched on after the tab has loaded and before the tap, so it concerns this like
    // alone.
    dev.world().setRefusingVideoLikes(true);
    const std::int64_t id = store.videos.get().front().id;
    ASSERT_TRUE(t->tap(Query::byId("VideoLike-" + std::to_string(id))));
    // The like is shown first and withdrawn when the refusal arrives; the error marks that moment,
    // and checking earlier could still see it liked.
    ASSERT_TRUE(t->runUntil([&] { return store.loadError.get() == std::optional<std::string>("video_like_failed"); }));
    t->settle();
    EXPECT_FALSE(store.videos.get().front().liked);
    EXPECT_EQ(store.videos.get().front().likes, 0);
    EXPECT_FALSE(t->exists(Query::bySymbol("heart.fill")));
    EXPECT_TRUE(dev.world().videoLikes(me).empty());
}

TEST_F(VideoFeedWorld, ASignedOutSessionShowsTheMissingClientInTheEmptyView) {
    // This session has not been signed in, so the store gets no client. The screen is mounted on
    // its own, without the tab shell.
    session = test::devSession(dev);
    auto t = mount(std::make_shared<VideoFeedScreen>());
    ASSERT_TRUE(t->runUntil([&] { return t->exists(Query::byText("video_client_unavailable")); })) << t->dump();
    EXPECT_TRUE(t->exists(Query::byText("暂无视频")));
    // The failed load has ended, so no progress indicator may remain beside the message.
    EXPECT_FALSE(t->exists(Query::byKind(Kind::progress)));
}

} // namespace
} // namespace zuno
