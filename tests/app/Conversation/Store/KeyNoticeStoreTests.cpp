// A direct chat's key notice as the store keeps it: one while it stands however often the key
// is met, kept when the chat's messages leave memory, shown again by a store started over the same
// database, and gone there and in the database once the person has looked at the safety code.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;

constexpr std::int64_t kMe = 7, kBob = 2, kCarol = 3;
constexpr std::int64_t withBob = 10, withCarol = 11;

struct KeyNoticeStore : ::testing::Test, StoreFixture {
    // A start of the app over the user's database, holding one chat's messages at a time.
    std::shared_ptr<ConversationStore> launch() {
        auto opts = options();
        opts.heldChats = 1;
        auto store = std::make_shared<ConversationStore>(
            std::vector<ConversationSummary>{directRow(withBob, "Bob", kBob), directRow(withCarol, "Carol", kCarol)},
            std::vector<ChatMessage>{textRow(101, withBob, "在吗", MessageOwner::other, MessageStatus::read, 1)}, nullptr, nullptr,
            opts);
        store->attach(nullptr, kMe, database);
        return store;
    }
    static std::vector<ChatMessage> notices(const ConversationStore& s) {
        std::vector<ChatMessage> rows;
        for (const auto& m : s.visibleMessages(withBob))
            if (m.text == ConversationStore::peerKeyChangedNotice) rows.push_back(m);
        return rows;
    }

    std::shared_ptr<LocalDatabase> database = std::make_shared<LocalDatabase>(paths::makeTempDirectory() / "local.db");
};

TEST_F(KeyNoticeStore, ANoticeStandsThroughReleaseAndRestartUntilAcknowledged) {
    auto s = launch();
    // The key manager keeps the notice before it tells the store; then the key cannot be had.
    database->keepKeyNotice(DBKeyNotice{.conversationId = withBob, .peerUserId = kBob, .noticedAtMs = 5'000});
    s->notePeerKey(PeerKeyUse{withBob, kBob, std::string(60, '4'), true});
    s->notePeerKey(PeerKeyUse{withBob, kBob, "", false, true});
    ASSERT_EQ(notices(*s).size(), 1u);
    EXPECT_TRUE(s->showsKeyNotice(withBob));
    EXPECT_EQ(s->safetyCode(kBob), std::nullopt) << "no code while the key cannot be had";

    // Another chat opened: Bob's chat lets its messages go, its notice stays.
    s->openConversation(withBob);
    s->openConversation(withCarol);
    EXPECT_EQ(texts(s->visibleMessages(withBob)), std::vector<std::string>{ConversationStore::peerKeyChangedNotice});

    // Started again: shown at the time it was noticed, without taking over the chat's preview.
    s = launch();
    const auto restored = notices(*s);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].sentAt, Date::fromMilliseconds(5'000));
    EXPECT_NE(findConversation(*s, withBob)->preview, ConversationStore::peerKeyChangedNotice);

    s->acknowledgeKeyNotice(withBob);
    EXPECT_TRUE(notices(*s).empty());
    EXPECT_FALSE(s->showsKeyNotice(withBob));
    EXPECT_TRUE(database->keyNotices().empty());
    EXPECT_TRUE(notices(*launch()).empty());
}

// A key that could not be had is told in words of its own, not as a change; a change met later
// tells more and takes its place, and nothing takes the place of a change. So it stays after a
// restart.
TEST_F(KeyNoticeStore, AKeyThatCouldNotBeHadIsToldAsSuchUntilAChangeTellsMore) {
    const PeerKeyUse changed{withBob, kBob, std::string(60, '4'), true};
    const PeerKeyUse unconfirmed{withBob, kBob, "", false, true};
    const struct {
        const char* name;
        std::vector<PeerKeyUse> uses;
        const char* told;
    } cases[] = {
        {"could not be had", {unconfirmed}, ConversationStore::peerKeyUnconfirmedNotice},
        {"could not be had, then changed", {unconfirmed, changed}, ConversationStore::peerKeyChangedNotice},
        {"changed, then could not be had", {changed, unconfirmed}, ConversationStore::peerKeyChangedNotice},
    };
    const auto told = [](const ConversationStore& s) {
        std::vector<std::string> texts;
        for (const auto& m : s.visibleMessages(withBob))
            if (m.kind == MessageKind::system) texts.push_back(m.text);
        return texts;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        database = std::make_shared<LocalDatabase>(paths::makeTempDirectory() / "local.db");
        auto s = launch();
        // As the key manager does: the notice is kept, then the store told.
        for (const auto& use : c.uses) {
            database->keepKeyNotice(DBKeyNotice{
                .conversationId = withBob, .peerUserId = kBob, .noticedAtMs = 5'000, .unconfirmed = use.unconfirmed});
            s->notePeerKey(use);
        }
        EXPECT_EQ(told(*s), std::vector<std::string>{c.told});
        EXPECT_EQ(findConversation(*s, withBob)->preview, c.told);
        EXPECT_EQ(told(*launch()), std::vector<std::string>{c.told}) << "after a restart";
    }
}

} // namespace
} // namespace zuno
