// The store follows the read model by deltas: what a change touched is read again and applied,
// and the store ends as a full reload of the same database would leave it. Messages are held
// for the chats opened recently only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/App/ConversationFeed.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

namespace zuno {
namespace {

using namespace convtest;

constexpr std::int64_t meID = 7;

DBConversation listed(std::int64_t id, std::string title, std::int64_t peer, std::int32_t unread = 0) {
    DBConversation c;
    c.conversationId = id;
    c.convType = 1;
    c.peerUserId = peer;
    c.title = std::move(title);
    c.lastMessageAtMs = 1'700'000'000'000 + id;
    c.unreadCount = unread;
    return c;
}

// Records as a screen sees them: the random client request id a conversion draws is no part of it.
std::vector<ChatMessage> comparable(std::vector<ChatMessage> rows) {
    for (auto& m : rows) m.clientRequestID.clear();
    return rows;
}

std::vector<ConversationSummary> byID(std::vector<ConversationSummary> rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return rows;
}

class ReadModelDelta_ : public ::testing::Test, public StoreFixture {
protected:
    void SetUp() override {
        db->upsertConversation(listed(10, "Bob", 2, 1));
        db->upsertConversation(listed(11, "Carol", 3));
        db->upsertConversation(listed(12, "Dave", 4));
        for (std::int64_t seq = 1; seq <= 3; ++seq) {
            db->upsertMessage(storedText(100 + seq, 10, seq == 2 ? meID : 2, seq, "bob " + std::to_string(seq)));
            db->upsertMessage(storedText(200 + seq, 11, 3, seq, "carol " + std::to_string(seq)));
            db->upsertMessage(storedText(300 + seq, 12, 4, seq, "dave " + std::to_string(seq)));
        }
    }

    // A store fed as the session feeds it: the cached list, then chats read in as they open.
    std::shared_ptr<ConversationStore> followingStore() {
        auto store = makeStore();
        store->setMessageSource([this](std::int64_t id) { return ConversationFeed::storedMessages(*db, id, meID); });
        ConversationFeed::reload(*db, *store, meID);
        return store;
    }

    ReadModelDelta deltaOf(const ConversationStore& store, std::vector<std::int64_t> conversations,
                           std::vector<std::int64_t> messages) {
        return ConversationFeed::delta(*db, conversations, messages,
                                       [&store](std::int64_t id) -> std::optional<std::int64_t> {
                                           if (const auto* m = findMessage(store, id)) return m->conversationID;
                                           return std::nullopt;
                                       },
                                       meID);
    }

    std::shared_ptr<LocalDatabase> db = std::make_shared<LocalDatabase>(std::nullopt);
};

TEST_F(ReadModelDelta_, ADeltaReadsBackJustTheNamedRows) {
    auto store = followingStore();
    store->openConversation(10);

    db->upsertMessage(storedText(104, 10, 2, 4, "bob 4"));
    auto written = deltaOf(*store, {}, {104});
    ASSERT_EQ(written.messages.size(), 1u);
    EXPECT_EQ(written.messages[0].text, "bob 4");
    ASSERT_EQ(written.conversations.size(), 1u) << "a message brings its conversation's summary";
    EXPECT_EQ(written.conversations[0].id, 10);
    EXPECT_EQ(written.conversations[0].preview, "bob 4");
    EXPECT_TRUE(written.removedMessageIDs.empty() && written.removedConversationIDs.empty());

    // A message gone from the database names its conversation through the store that held it.
    db->deleteMessage(103);
    auto removed = deltaOf(*store, {}, {103});
    EXPECT_EQ(removed.removedMessageIDs, std::vector<std::int64_t>{103});
    ASSERT_EQ(removed.conversations.size(), 1u);
    EXPECT_EQ(removed.conversations[0].id, 10);

    auto hidden = listed(11, "Carol", 3);
    hidden.isHidden = true;
    db->upsertConversation(hidden);
    db->deleteConversation(12);
    auto gone = deltaOf(*store, {11, 12}, {});
    EXPECT_EQ(gone.removedConversationIDs, (std::vector<std::int64_t>{11, 12})) << "hidden and deleted rows leave the list";
    EXPECT_TRUE(gone.conversations.empty());
}

// The server's list answers for the moment it was asked for: a chat the read model added while
// the answer was on its way (one started from the contacts right after signing in) stays, once;
// a row the answer no longer names goes, as before.
TEST_F(ReadModelDelta_, AServerListKeepsAChatAddedWhileItWasOnItsWay) {
    struct Case {
        std::string name;
        bool addedAfterAsking, inTheAnswer, deletedHere, stays;
        bool startedHere = false;  // put in by the chat starter, not read from the database
    };
    const std::vector<Case> cases{
        {"added after the list was asked for", true, false, false, true},
        {"started here after it was asked for", true, false, false, true, true},
        {"added before it was asked for", false, false, false, false},
        {"started here before it was asked for", false, false, false, false, true},
        {"added after, and in the answer", true, true, false, true},
        {"added after, then deleted here", true, false, true, false},
    };
    for (const auto& c : cases) {
        db->deleteConversation(13);  // as the case before may have left it
        auto store = followingStore();
        auto add = [&] {
            db->upsertConversation(listed(13, "Erin", 5));
            if (c.startedHere) store->upsertConversation(directRow(13, "Erin", 5), true);
            else store->applyReadModelDelta(deltaOf(*store, {13}, {}));
        };
        if (!c.addedAfterAsking) add();
        const auto listedAt = store->conversationsVersion();
        if (c.addedAfterAsking) add();
        ASSERT_NE(store->conversation(13), nullptr) << c.name;
        if (c.deletedHere) {
            db->deleteConversation(13);
            store->applyReadModelDelta(deltaOf(*store, {13}, {}));
        }
        std::vector<ConversationSummary> answer{directRow(10, "Bob", 2), directRow(11, "Carol", 3)};
        if (c.inTheAnswer) answer.push_back(directRow(13, "Erin", 5));
        store->replaceConversationsListedAt(std::move(answer), listedAt);
        const auto& rows = store->conversations();
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ConversationSummary& r) { return r.id == 13; }), c.stays ? 1 : 0)
            << c.name;
        EXPECT_EQ(store->conversation(12), nullptr) << c.name << ": a row the answer does not name goes";
        EXPECT_NE(store->conversation(11), nullptr) << c.name;
    }
}

// Each step changes the database as a pushed update, a read mark or a local deletion would, then
// one store takes the delta of what the step named and the other a full reload; both must show
// the same.
TEST_F(ReadModelDelta_, EveryDeltaLeavesTheStoreAsAFullReloadWould) {
    auto deltas = followingStore();
    auto reloads = followingStore();
    for (auto* s : {&deltas, &reloads}) {
        (*s)->openConversation(10);
        (*s)->openConversation(11);
    }
    struct Step {
        const char* name;
        std::function<void()> change;
        std::vector<std::int64_t> conversations;
        std::vector<std::int64_t> messages;
    };
    auto edited = storedText(102, 10, meID, 2, "bob 2, edited");
    edited.editedAtMs = 1'700'000'100'000;
    auto recalled = storedText(201, 11, 3, 1, "carol 1");
    recalled.recalled = true;
    auto readMark = listed(10, "Bob", 2, 0);
    auto hidden = listed(11, "Carol", 3);
    hidden.isHidden = true;
    const std::vector<Step> steps = {
        {"a new message in an open chat", [&] { db->upsertMessage(storedText(104, 10, 2, 4, "bob 4")); }, {10}, {104}},
        {"a new message in a chat not open", [&] { db->upsertMessage(storedText(304, 12, 4, 4, "dave 4")); }, {12}, {304}},
        {"a new message in the other open chat", [&] { db->upsertMessage(storedText(204, 11, 3, 4, "carol 4")); }, {11}, {204}},
        {"an older message arriving late", [&] { db->upsertMessage(storedText(100, 10, 2, 0, "bob 0")); }, {10}, {100}},
        {"an own message", [&] { db->upsertMessage(storedText(105, 10, meID, 5, "from me")); }, {10}, {105}},
        {"an edit", [&] { db->upsertMessage(edited); }, {10}, {102}},
        {"a recall", [&] { db->upsertMessage(recalled); }, {11}, {201}},
        {"a read mark", [&] { db->upsertConversation(readMark); }, {10}, {}},
        {"a local deletion of a message", [&] { db->deleteMessage(105); }, {}, {105}},
        {"a new conversation", [&] {
             db->upsertConversation(listed(13, "Erin", 5, 1));
             db->upsertMessage(storedText(401, 13, 5, 1, "erin 1"));
         },
         {13}, {401}},
        {"a hidden conversation", [&] { db->upsertConversation(hidden); }, {11}, {}},
        {"a deleted conversation", [&] { db->deleteLocalConversation(12); }, {12}, {}},
    };
    auto ids = [](const std::vector<const ChatMessage*>& rows) {
        std::vector<std::int64_t> out;
        for (const auto* m : rows) out.push_back(m->id);
        return out;
    };
    for (const auto& step : steps) {
        // The open chat's rows were read just before, as a drawn chat reads them: what is kept
        // beside the list follows the change.
        deltas->visibleRows(10);
        step.change();
        deltas->applyReadModelDelta(deltaOf(*deltas, step.conversations, step.messages));
        ConversationFeed::reload(*db, *reloads, meID);
        EXPECT_EQ(byID(deltas->conversations()), byID(reloads->conversations())) << step.name;
        EXPECT_EQ(comparable(deltas->messages()), comparable(reloads->messages())) << step.name;
        EXPECT_EQ(ids(deltas->visibleRows(10)), ids(reloads->visibleRows(10))) << step.name;
        EXPECT_EQ(deltas->maxVisibleSeqInConversation(10), reloads->maxVisibleSeqInConversation(10)) << step.name;
        EXPECT_EQ(deltas->syncSummary().pendingOutgoingCount, reloads->syncSummary().pendingOutgoingCount) << step.name;
        for (const auto& m : reloads->messages())
            EXPECT_EQ(deltas->replyPreview(m.id, m.conversationID), reloads->replyPreview(m.id, m.conversationID)) << step.name << ", message " << m.id;
    }
    EXPECT_EQ(findConversation(*deltas, 10)->preview, "bob 4") << "the own message was deleted again";
    EXPECT_EQ(findConversation(*deltas, 10)->unreadCount, 0);
    EXPECT_EQ(findMessage(*deltas, 102)->text, "bob 2, edited");
    EXPECT_EQ(findMessage(*deltas, 201), nullptr) << "the hidden chat's messages left with it";
    EXPECT_EQ(findMessage(*deltas, 304), nullptr) << "a chat not open holds no messages";
    EXPECT_EQ(findConversation(*deltas, 12), nullptr);
    EXPECT_EQ(findConversation(*deltas, 13)->preview, "erin 1");
}

TEST_F(ReadModelDelta_, ADeltaKeepsUnsentRowsAndReadableTextOverThePlaceholder) {
    auto store = followingStore();
    store->openConversation(10);
    const auto queued = store->sendTextOnDevice("waiting", 10);
    // The body this store showed, then the database's copy of the row that did not open.
    store->applyReadModelDelta({.messages = {textRow(106, 10, "readable", MessageOwner::other, MessageStatus::delivered, 6)}});
    auto sealed = storedText(106, 10, 2, 6, "");
    sealed.payload = Bytes(20, 0x41);
    sealed.nonce = Bytes(12, 1);
    sealed.decodedText.reset();
    db->upsertMessage(sealed);
    store->applyReadModelDelta(deltaOf(*store, {}, {106}));
    EXPECT_EQ(findMessage(*store, 106)->text, "readable");

    // The conversation leaves; its unsent row stays, as a reload keeps it.
    db->deleteConversation(10);
    store->applyReadModelDelta(deltaOf(*store, {10}, {}));
    EXPECT_EQ(findConversation(*store, 10), nullptr);
    EXPECT_EQ(findMessage(*store, 101), nullptr);
    ASSERT_NE(findMessage(*store, queued.id), nullptr);
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 1);
}

TEST_F(ReadModelDelta_, AChatsMessagesAreReadInWhenItOpensAndLetGoWhenOthersOpenedSince) {
    auto o = options();
    o.heldChats = 2;
    auto store = std::make_shared<ConversationStore>(std::nullopt, std::nullopt, nullptr, nullptr, o);
    int reads = 0;
    store->setMessageSource([&](std::int64_t id) {
        ++reads;
        return ConversationFeed::storedMessages(*db, id, meID);
    });
    ConversationFeed::reload(*db, *store, meID);
    EXPECT_EQ(store->conversations().size(), 4u) << "every summary, and the system conversation";
    EXPECT_TRUE(store->visibleMessages(10).empty()) << "no chat is open yet";

    store->openConversation(10);
    store->openConversation(10);
    EXPECT_EQ(reads, 1) << "a held chat is not read again";
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"bob 1", "bob 2", "bob 3"}));
    const auto queued = store->sendTextOnDevice("unsent", 10);
    store->toggleFavorite(101);

    store->openConversation(11);
    store->openConversation(12);
    EXPECT_EQ(store->heldConversationIDs(), (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"bob 1", "unsent"}))
        << "the least recent chat keeps only its favourite and its unsent row";
    EXPECT_EQ(store->syncSummary().pendingOutgoingCount, 1);

    // A delta for a chat let go changes its summary only; reopening reads it again.
    db->upsertMessage(storedText(104, 10, 2, 4, "bob 4"));
    store->applyReadModelDelta(deltaOf(*store, {10}, {104}));
    EXPECT_EQ(findMessage(*store, 104), nullptr);
    EXPECT_EQ(findConversation(*store, 10)->preview, "bob 4");
    store->openConversation(10);
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(texts(store->visibleMessages(10)), (std::vector<std::string>{"bob 1", "bob 2", "bob 3", "bob 4", "unsent"}));
    EXPECT_EQ(findMessage(*store, queued.id)->status, MessageStatus::queued);
    EXPECT_EQ(store->heldConversationIDs(), (std::vector<std::int64_t>{12, 10}));
}

} // namespace
} // namespace zuno
