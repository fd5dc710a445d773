/*
 * Checks that an order kept up to date from the store's writes gives the same list as sorting all
 * rows afresh. A random run of pins, mutes, reads, deltas and removals is applied to the store,
 * and after each step the kept order is compared with a full sort. The second test covers what
 * makes such updates possible: the store can name the rows it wrote since a given version, or
 * answer that it cannot.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/List/ConversationOrder.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "tests/app/Conversation/Store/StoreTestSupport.hpp"

using namespace zuno;
using namespace zuno::convtest;

namespace {

// The reference result, from sorting the store's whole list.
std::vector<std::int64_t> sortedIDs(const ConversationStore& store) {
    std::vector<std::int64_t> out;
    for (const auto* r : conversationList::sortedRows(store.conversations())) out.push_back(r->id);
    return out;
}

ConversationSummary at(std::int64_t id, double seconds, bool pinned = false) {
    auto c = directRow(id, "会话 " + std::to_string(id), id + 1000);
    c.lastMessageAt = Date(seconds);
    c.isPinned = pinned;
    return c;
}

TEST(ConversationOrder, RowsWrittenAloneMoveToTheirPlacesAndEveryOtherWriteSortsAnew) {
    StoreFixture s;
    std::vector<ConversationSummary> rows;
    // Many equal times: the store's order decides among them, as the list's sort keeps it.
    for (int i = 1; i <= 60; ++i) rows.push_back(at(i, 1000 + (i % 7) * 10, i % 11 == 0));
    auto store = s.makeStore(rows);
    ConversationOrder order(store);
    ASSERT_EQ(order.ids(), sortedIDs(*store));

    // A fixed seed gives the same steps on every run, so a failing step can be repeated.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::int64_t next = 100;
    for (int step = 0; step < 400; ++step) {
        const auto& all = store->conversations();
        const auto id = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))].id;
        std::string what;
        switch (pick(6)) {
        case 0: store->togglePin(id), what = "pin"; break;
        case 1: store->toggleMute(id), what = "mute"; break;
        case 2: store->markConversationRead(id), what = "read"; break;
        case 3: {
            // A new message moves its conversation, or a new conversation comes.
            ReadModelDelta delta;
            // Three picks in four reuse an existing id. New ids start at 100, clear of the first
            // sixty, and times run from 1000 to 1890 in tens.
            delta.conversations.push_back(at(pick(4) ? id : next++, 1000 + pick(90) * 10));
            store->applyReadModelDelta(std::move(delta));
            what = "delta";
            break;
        }
        case 4:
            if (id != ConversationStore::systemConversationID) store->removeConversation(id), what = "remove";
            break;
        case 5: {
            // Two writes between two reads.
            store->toggleMute(id);
            store->togglePin(all.front().id);
            what = "two writes";
            break;
        }
        }
        ASSERT_EQ(order.ids(), sortedIDs(*store)) << "after step " << step << " (" << what << ")";
        ASSERT_EQ(order.at(0).id, order.ids().front());
    }
}

TEST(ConversationOrder, TheStoreNamesTheRowsItWroteAloneAndNothingWhenItRewroteTheList) {
    StoreFixture s;
    auto store = s.makeStore(std::vector<ConversationSummary>{at(1, 100), at(2, 200), at(3, 300)});
    const auto before = store->conversationsVersion();
    // An empty list means that nothing was written; nullopt, below, means that the rows cannot be
    // named and the list has to be sorted whole.
    EXPECT_EQ(store->conversationsTouchedSince(before), std::vector<std::int64_t>{});
    store->toggleMute(2);
    store->markConversationRead(3);
    EXPECT_EQ(store->conversationsTouchedSince(before), (std::vector<std::int64_t>{2, 3}));

    const auto written = store->conversationsVersion();
    store->replaceConversations({at(1, 100), at(3, 300)});
    EXPECT_EQ(store->conversationsTouchedSince(written), std::nullopt) << "the list was written whole";
    EXPECT_EQ(store->conversationsTouchedSince(before), std::nullopt);
    // A version ahead of the store's own has no answer either.
    EXPECT_EQ(store->conversationsTouchedSince(store->conversationsVersion() + 1), std::nullopt);
}

} // namespace
