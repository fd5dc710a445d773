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

TEST(Published, StoreAnnouncesEveryFieldChangeOnItsObjectSignal) {
    CounterStore store;
    int storeChanges = 0, countChanges = 0;
    auto a = store.subscribe([&] { ++storeChanges; });
    auto b = store.count.subscribeChange([&] { ++countChanges; });
    store.count = 1;
    store.title = "b";
    store.count.modify([](int& v) { v += 10; });
    runUntilIdle();
    EXPECT_EQ(storeChanges, 3);
    EXPECT_EQ(countChanges, 2);
    EXPECT_EQ(store.count.get(), 11);
}

} // namespace
