#include <gtest/gtest.h>

#include <string>

#include "app/Conversation/Bubbles/BubbleStoreSeams.hpp"
#include "tests/app/Bubbles/BubbleFixtures.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::ui;
using namespace zuno::bubbletest;

namespace {

// Reads a numeric modifier argument and gives -1 when either the modifier or the key is absent, so
// a test can expect -1 to mean "not applied". A value that is not a number makes std::stod throw.
double arg(const Node& n, const char* mod, const char* key) {
    auto* m = n.mod(mod);
    return m ? std::stod(m->arg(key, "-1")) : -1;
}

// SetUp gives each test a fresh screen and store. The photo() helper uses id 9, which is why the
// queries look for PhotoBubble-9 and PhotoPicture-9.
struct PhotoTest : ::testing::Test, convtest::StoreFixture {
    std::shared_ptr<BubbleScreen> screen = std::make_shared<BubbleScreen>();
    void SetUp() override { screen->store = makeStore(); }

    ChatMessage photo(MessageStatus status, std::optional<Bytes> local, std::optional<Bytes> thumb = std::nullopt) {
        auto m = message(9, MessageKind::photo, "", MessageOwner::mine, status);
        m.localPhotoData = std::move(local);
        m.photoStrippedThumb = std::move(thumb);
        return m;
    }
};

} // namespace

// The declared 4000 by 1000 pixels are fitted to a width of 240, which makes the picture 240 *
// 1000 / 4000 = 60 high. The bubble around it is still 132 high, so the picture does not fill it
// and is not stretched to do so.
TEST_F(PhotoTest, AWidePictureKeepsItsShapeInsideARaisedBubble) {
    auto m = photo(MessageStatus::sent, png(400, 100));
    m.photoPixelWidth = 4000;
    m.photoPixelHeight = 1000;
    screen->messages = {m};
    TestHost host(screen);
    auto& bubble = host.get(Query::byId("PhotoBubble-9"));
    EXPECT_EQ(arg(bubble, "frame", "width"), 240);
    EXPECT_EQ(arg(bubble, "frame", "height"), 132);
    auto& picture = host.get(Query::byId("PhotoPicture-9"));
    EXPECT_TRUE(picture.more().imageBytes);
    EXPECT_EQ(arg(picture, "frame", "width"), 240);
    EXPECT_EQ(arg(picture, "frame", "height"), 60);
    EXPECT_EQ(picture.mod("blur"), nullptr);
}

// A server whose photo upload reports progress and then waits to be let go.
struct HeldUploads : convtest::ScriptedServer {
    double reported = 0.4;
    bool held = true;
    Task<SendResult> sendPhoto(PhotoUploadRequest request, std::function<void(double)> progress) override {
        calls.push_back({"sendPhoto", request.conversationID, 0, request.mimeHint});
        if (progress) progress(reported);
        // The upload stays unfinished until the test clears held. Each short timer wait suspends
        // the coroutine, so the executor can run other work in the meantime; a plain loop would
        // block it.
        while (held) {
            asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
            co_await t.async_wait(asio::use_awaitable);
        }
        co_return SendResult{nextMessageID++, nextSeq++, Date(1)};
    }
};

TEST_F(PhotoTest, VeilsFollowTheSendingState) {
    auto server = std::make_shared<HeldUploads>();
    auto failedPhoto = photo(MessageStatus::failed, png(40, 30));
    failedPhoto.id = -9;
    failedPhoto.conversationID = 10;
    // The failed photo belongs to conversation 10, and the screen is pointed at that conversation
    // below, so what is drawn comes from the store and changes when the store does.
    screen->store = makeStore(std::vector<ConversationSummary>{convtest::directRow(10, "B", 2)}, std::vector<ChatMessage>{failedPhoto},
                              server);
    screen->store->attach(server, 1);
    screen->conversation = 10;
    TestHost host(screen);
    EXPECT_EQ(host.get(Query::bySymbol("exclamationmark.triangle.fill")).more().accessibilityLabel, "发送失败");
    EXPECT_FALSE(host.exists(Query::byKind(Kind::progress)));

    // Retried: the ring shows the store's progress and the cancel button is offered.
    screen->store->retry(-9);
    host.settle();
    // Looks the ring up again on each call, so it reads the progress currently drawn rather than a
    // node kept from an earlier render.
    auto ring = [&] { return host.get(Query::byKind(Kind::progress)).more().progressValue; };
    // The upload cannot complete while held is true, so 0.4 is a stable value to wait for. ASSERT
    // ends the test if it never appears, since the steps after it depend on an upload in progress.
    ASSERT_TRUE(host.runUntil([&] { return ring() == 0.4; }, std::chrono::seconds(2))) << host.dump();
    EXPECT_TRUE(host.exists(Query::byLabel("取消上传")));
    EXPECT_FALSE(host.exists(Query::bySymbol("exclamationmark.triangle.fill")));
    server->held = false;
    ASSERT_TRUE(host.runUntil([&] { return !host.exists(Query::byKind(Kind::progress)); }, std::chrono::seconds(2)));
    EXPECT_FALSE(host.exists(Query::byLabel("取消上传")));

    // From here the messages are set by hand instead of coming from a conversation, so states can
    // be shown without an upload behind them. update() and settle() are needed after each change
    // before the nodes are queried.
    screen->conversation = std::nullopt;
    screen->messages = {photo(MessageStatus::queued, png(40, 30))};
    screen->update();
    host.settle();
    EXPECT_FALSE(host.exists(Query::byLabel("取消上传")));
    auto& waiting = host.get(Query::byText("等待网络"));
    EXPECT_EQ(waiting.symbol, "clock.badge.exclamationmark");

    screen->messages = {photo(MessageStatus::sending, std::nullopt)};
    screen->update();
    host.settle();
    EXPECT_EQ(ring(), 0.0) << "no progress reported for this one";
}

// The order is local copy, then thumbnail, then no image, and data that cannot be decoded counts
// as absent. Only the thumbnail is blurred, with radius 6; a row with both sources intact must
// show the local copy sharp.
TEST_F(PhotoTest, PictureSourcesFallThroughToTheGreyFill) {
    struct Case {
        const char* name;
        std::optional<Bytes> local, thumb;
        bool image, blurred;
    };
    for (const Case& c : {Case{"local copy", png(40, 30), png(8, 6), true, false},
                          Case{"broken local copy, thumbnail", notAPicture(), png(8, 6), true, true},
                          Case{"thumbnail only", std::nullopt, png(8, 6), true, true},
                          Case{"broken thumbnail", std::nullopt, notAPicture(), false, false},
                          Case{"nothing at all", std::nullopt, std::nullopt, false, false}}) {
        auto m = photo(MessageStatus::sent, c.local, c.thumb);
        m.owner = MessageOwner::other;
        m.photoSizes = std::vector<PhotoSizeRef>{};
        screen->messages = {m};
        TestHost host(screen);
        auto& picture = host.get(Query::byId("PhotoPicture-9"));
        EXPECT_EQ(picture.more().imageBytes != nullptr, c.image) << c.name;
        EXPECT_EQ(arg(picture, "blur", "radius"), c.blurred ? 6 : -1) << c.name;
        // The fetch found nothing: the spinner is gone, the picture stays.
        EXPECT_FALSE(host.exists(Query::byKind(Kind::progress))) << c.name;
    }
}

TEST(BubbleStoreSeams, CallTheStoresOwnOperations) {
    // Has no base class, so the bubbleStore functions must work with any store type that offers
    // these operations. The calls list records order and arguments.
    struct WithMedia {
        std::vector<std::string> calls;
        Task<std::optional<Bytes>> fetchPhoto(std::int64_t id, std::string size) {
            calls.push_back("fetch " + std::to_string(id) + " " + size);
            co_return id == 1 ? std::optional<Bytes>(png(8, 6)) : std::optional<Bytes>(notAPicture());
        }
        void cancelUpload(std::int64_t id) { calls.push_back("cancel " + std::to_string(id)); }
        void recordMediaAction(std::string notice) { calls.push_back(notice); }
    };
    WithMedia store;
    auto picture = test::runTask(bubbleStore::fetchPhoto(store, 1, "x"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size, (PixelSize{8, 6}));
    // The store does return bytes for id 2, but they do not decode, so the result is empty just as
    // if nothing had been fetched. Id 1 decodes to the 8 by 6 picture checked above.
    EXPECT_FALSE(test::runTask(bubbleStore::fetchPhoto(store, 2, "x"))) << "data that is no picture";
    bubbleStore::cancelUpload(store, 3);
    bubbleStore::recordMediaAction(store, "图片已保存到相册");
    EXPECT_EQ(store.calls, (std::vector<std::string>{"fetch 1 x", "fetch 2 x", "cancel 3", "图片已保存到相册"}));
}
