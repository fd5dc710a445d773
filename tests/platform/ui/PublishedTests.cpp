#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Published.hpp"

using namespace zuno;

namespace {

struct CounterStore : ObservableObject {
    Published<int> count{this, 0};
    Published<std::string> title{this, "a"};
};

TEST(Published, SubscribersHearChangesOnTheMainExecutorNotInsideSet) {
    Published<int> value(1);
    std::vector<int> seen;
    auto sub = value.subscribe([&](const int& v) { seen.push_back(v); });
    value.set(2);
    EXPECT_TRUE(seen.empty()) << "delivery must wait for the main executor";
    runUntilIdle();
    EXPECT_EQ(seen, std::vector<int>{2});
    // Two changes in one turn: both deliveries read the value as it is at delivery.
    value.set(3);
    value = 4;
    runUntilIdle();
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 4}));
    EXPECT_EQ(value.get(), 4);
}

TEST(Published, CancelledAndDestroyedSubscriptionsHearNothing) {
    Published<int> value(0);
    int calls = 0;
    {
        auto sub = value.subscribe([&](const int&) { ++calls; });
        value.set(1);
    }  // gone before delivery
    runUntilIdle();
    EXPECT_EQ(calls, 0);

    auto sub = value.subscribeChange([&] { ++calls; });
    sub.cancel();
    value.set(2);
    runUntilIdle();
    EXPECT_EQ(calls, 0);

    // A value destroyed with a delivery still queued must not call anyone.
    auto doomed = std::make_unique<Published<int>>(0);
    auto s2 = doomed->subscribeChange([&] { ++calls; });
    doomed->set(5);
    doomed.reset();
    runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST(Published, StoreAnnouncesEachWriteBeforeItAndRedrawsOncePerTurn) {
    CounterStore store;
    int storeChanges = 0, countChanges = 0;
    std::vector<int> countSeenBeforeWrite;
    auto a = store.subscribe([&] { ++storeChanges; });
    auto b = store.count.subscribeChange([&] { ++countChanges; });
    auto w = store.subscribeWillChange([&] { countSeenBeforeWrite.push_back(store.count.get()); });
    store.count = 1;
    store.title = "b";
    store.count.modify([](int& v) { v += 10; });
    store.count = 11; // the same value is still a write
    // Will-change runs synchronously, before each new value is stored.
    EXPECT_EQ(countSeenBeforeWrite, (std::vector<int>{0, 1, 1, 11}));
    EXPECT_EQ(store.changeCount(), 4u);
    EXPECT_EQ(storeChanges, 0) << "the coalesced signal waits for the main executor";
    runUntilIdle();
    EXPECT_EQ(storeChanges, 1);
    EXPECT_EQ(countChanges, 3);
    EXPECT_EQ(store.count.get(), 11);
    // A later turn announces again.
    store.title = "c";
    runUntilIdle();
    EXPECT_EQ(storeChanges, 2);
}

TEST(Published, StoreDestroyedWithARedrawQueuedCallsNobody) {
    int calls = 0;
    auto store = std::make_unique<CounterStore>();
    auto sub = store->subscribe([&] { ++calls; });
    store->count = 3;
    store.reset(); // the subscription outlives its store

    runUntilIdle();
    EXPECT_EQ(calls, 0);
}

} // namespace
