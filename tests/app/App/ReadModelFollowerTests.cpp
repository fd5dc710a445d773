// The session's follower of the read model: changes are read back by what they name, once per
// turn however many came, only for its own database; a change that names nothing reloads
// everything off the main thread, and what changes meanwhile follows the reload.
#include <gtest/gtest.h>

#include "app/App/ConversationFeed.hpp"
#include "app/App/ReadModelFollower.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t me = 7;

DBMessage stored(std::int64_t id, std::int64_t conversation, std::int64_t seq, std::string text) {
    DBMessage m;
    m.messageId = id;
    m.conversationId = conversation;
    m.senderId = 2;
    m.seq = seq;
    m.msgType = 1;
    m.payload = Bytes(text.begin(), text.end());
    m.decodedText = text;
    return m;
}

DBConversation listed(std::int64_t id, std::string title) {
    DBConversation c;
    c.conversationId = id;
    c.convType = 1;
    c.title = std::move(title);
    return c;
}

class ReadModelFollowing : public ::testing::Test {
protected:
    void SetUp() override {
        ConversationStoreOptions o;
        o.defaults = defaults.get();
        store = std::make_shared<ConversationStore>(std::nullopt, std::nullopt, nullptr, nullptr, o);
        db->upsertConversation(listed(10, "Bob"));
        db->upsertMessage(stored(101, 10, 1, "one"));
        follower = ReadModelFollower::start(store, {.database = [this] { return db; }, .currentUserID = [] { return me; }});
    }
    void TearDown() override {
        if (follower) follower->stop();
        runUntilIdle();
    }

    bool settle() {
        bool done = false;
        follower->reload([&](const ReadModelFollower::Outcome&) { done = true; });
        return runUntil([&] { return done; }, 5s);
    }
    const ChatMessage* message(std::int64_t id) const {
        for (const auto& m : store->messages())
            if (m.id == id) return &m;
        return nullptr;
    }
    void post(std::vector<std::int64_t> conversations, std::vector<std::int64_t> messages, std::string database = {}) {
        ReadModelChange{database.empty() ? db->name() : database, std::move(conversations), std::move(messages)}.post();
    }

    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(paths::makeTempDirectory() / "defaults.json");
    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
    std::shared_ptr<ConversationStore> store;
    std::shared_ptr<ReadModelFollower> follower;
};

TEST_F(ReadModelFollowing, ChangesOfOneTurnAreReadOnceAndOnlyForItsOwnDatabase) {
    ASSERT_TRUE(settle());
    store->openConversation(10);
    ASSERT_NE(message(101), nullptr) << "the open chat's messages are read from the session's database";

    test::LogCapture log;
    // Written to this database but announced as another's: none of this store's business.
    db->upsertMessage(stored(102, 10, 2, "two"));
    post({10}, {102}, "memory:elsewhere");
    runUntilIdle();
    EXPECT_EQ(message(102), nullptr);

    // Three changes in one turn (a message and its summary twice over) become one delta, which
    // reads back just the rows they name.
    db->upsertMessage(stored(103, 10, 3, "three"));
    db->upsertMessage(stored(104, 10, 4, "four"));
    post({10}, {103});
    post({10}, {});
    post({10}, {104});
    runUntilIdle();
    EXPECT_NE(message(103), nullptr);
    EXPECT_NE(message(104), nullptr);
    EXPECT_EQ(message(102), nullptr) << "a row no change named is not read";
    ASSERT_NE(store->conversation(10), nullptr);
    EXPECT_EQ(store->conversation(10)->preview, "four");
    if constexpr (uiTestLogging) {
        EXPECT_EQ(log.countStartingWith("[UITEST] local read model changed"), 1u);
    }

    // A local deletion announces itself with the message it removed.
    db->deleteLocalMessage(104);
    runUntilIdle();
    EXPECT_EQ(message(104), nullptr);
    EXPECT_EQ(store->conversation(10)->preview, "three");
}

TEST_F(ReadModelFollowing, AChangeThatNamesNothingReloadsEverythingAndLaterChangesFollowTheReload) {
    ASSERT_TRUE(settle());
    store->openConversation(10);
    db->upsertConversation(listed(11, "Carol"));
    db->upsertMessage(stored(102, 10, 2, "two"));
    NotificationCenter::defaultCenter().post(localReadModelDidChangeNotification);
    runUntilIdle();
    // The reload is under way (its end comes back to this thread). A change written now is read
    // after the reload has landed, so the older picture the reload read cannot hide it.
    db->upsertMessage(stored(103, 10, 3, "three"));
    post({10}, {103});
    ASSERT_TRUE(runUntil([&] { return store->conversation(11) && message(102) && message(103); }, 5s));
    EXPECT_EQ(store->conversation(10)->preview, "three");
    runUntilIdle();
    EXPECT_EQ(store->visibleMessages(10).size(), 3u);
}

TEST_F(ReadModelFollowing, AStoppedFollowerLeavesTheStoreAlone) {
    ASSERT_TRUE(settle());
    store->openConversation(10);
    // A reload under way when it stops lands nowhere; later changes neither.
    bool heard = false;
    db->upsertConversation(listed(11, "Carol"));
    follower->reload([&](const ReadModelFollower::Outcome&) { heard = true; });
    follower->stop();
    db->upsertMessage(stored(102, 10, 2, "two"));
    post({10}, {102});
    // The reload's task holds the follower until it has ended.
    std::weak_ptr<ReadModelFollower> ended = std::exchange(follower, nullptr);
    ASSERT_TRUE(runUntil([&] { return ended.expired(); }, 5s));
    runUntilIdle();
    EXPECT_FALSE(heard);
    EXPECT_EQ(store->conversation(11), nullptr);
    EXPECT_EQ(message(102), nullptr);
}

} // namespace
} // namespace zuno
