/*
 * Tests a store of pending requests keyed by client request id, where enqueueing replaces,
 * retrying counts up and removing forgets. Ids are matched and ordered by their composed Unicode
 * form, but the stored request keeps the spelling it was enqueued with. Lists and retry results
 * are copies, so callers can change them without touching the store.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/Network/PendingRequestStore.hpp"

using namespace zuno;

namespace {

// Keeps the order of the list, so the comparisons check sorting as well as content.
std::vector<std::string> idsOf(const std::vector<PendingRequest>& requests) {
    std::vector<std::string> ids;
    for (const auto& r : requests) ids.push_back(r.clientRequestID);
    return ids;
}

} // namespace

TEST(PendingRequestStore, ListsByIdInTextOrder) {
    PendingRequestStore store;
    EXPECT_TRUE(store.all().empty());
    // Byte order of UTF-8 is Unicode scalar order: "Z" < "a" < "é" < "中".
    for (const char* id : {"b", "a", "c", "中", "é", "Z", "a1"}) store.enqueue({id, "route", {}, 0});
    EXPECT_EQ(idsOf(store.all()), (std::vector<std::string>{"Z", "a", "a1", "b", "c", "é", "中"}));
}

TEST(PendingRequestStore, CanonicallyEquivalentIdsAreOneEntry) {
    const std::string composed = "caf\xC3\xA9";     // é as U+00E9
    const std::string decomposed = "cafe\xCC\x81";  // e + U+0301
    PendingRequestStore store;
    store.enqueue({composed, "im", {1}, 0});
    store.enqueue({"cafe", "im", {2}, 0});
    // The lookup uses the decomposed spelling, yet the returned request carries the composed one
    // that was stored. The unaccented "cafe" is a different id and keeps its count.
    EXPECT_EQ(store.markRetry(decomposed), (PendingRequest{composed, "im", {1}, 1}));

    // Enqueueing the other spelling replaces the stored request, count included.
    store.enqueue({decomposed, "conv", {3}, 0});
    EXPECT_EQ(store.all(), (std::vector<PendingRequest>{{"cafe", "im", {2}, 0}, {decomposed, "conv", {3}, 0}}));

    store.remove(composed);
    EXPECT_EQ(idsOf(store.all()), (std::vector<std::string>{"cafe"}));

    // Ordered by the composed form: the Angstrom sign U+212B sorts as U+00C5, so before U+00C7.
    PendingRequestStore ordered;
    // Raw byte order would put C3 87 ahead of E2 84 AB, so the expected result is only reached
    // when the composed forms are compared. The listed id still has its original bytes.
    for (const char* id : {"\xC3\x87", "\xE2\x84\xAB", "a"}) ordered.enqueue({id, "r", {}, 0});
    EXPECT_EQ(idsOf(ordered.all()), (std::vector<std::string>{"a", "\xE2\x84\xAB", "\xC3\x87"}));
}

TEST(PendingRequestStore, EnqueueReplacesAndRetryCountsPerId) {
    PendingRequestStore store;
    store.enqueue({"r1", "im", {1}, 0});
    store.enqueue({"r2", "im", {2}, 0});
    // The returned request already includes the new attempt, so the first retry reports 1.
    EXPECT_EQ(store.markRetry("r1"), (PendingRequest{"r1", "im", {1}, 1}));
    EXPECT_EQ(store.markRetry("r1"), (PendingRequest{"r1", "im", {1}, 2}));
    EXPECT_EQ(store.all().front().attempt, 2);
    EXPECT_EQ(store.all().back().attempt, 0);

    // A re-enqueue replaces route, payload and the count.
    store.enqueue({"r1", "conv", {9, 9}, 0});
    EXPECT_EQ(store.all().front(), (PendingRequest{"r1", "conv", {9, 9}, 0}));
    EXPECT_EQ(store.markRetry("r1")->attempt, 1);

    // The returned copy is detached from the store.
    auto listed = store.all();
    listed.front().attempt = 99;
    EXPECT_EQ(store.all().front().attempt, 1);
}

TEST(PendingRequestStore, UnknownAndRemovedIdsChangeNothing) {
    PendingRequestStore store;
    // A count given at enqueue is stored as it is, and it must still be 3 after the calls for
    // unknown ids.
    store.enqueue({"kept", "im", {1}, 3});
    const auto before = store.all();
    EXPECT_EQ(store.markRetry("never"), std::nullopt);
    store.remove("never");
    EXPECT_EQ(store.all(), before);

    store.enqueue({"gone", "im", {}, 0});
    store.remove("gone");
    EXPECT_EQ(store.markRetry("gone"), std::nullopt);
    EXPECT_EQ(store.all(), before);
}

TEST(PendingRequestStore, RetryCountStopsAtItsLargestValue) {
    PendingRequestStore store;
    const auto top = std::numeric_limits<std::int64_t>::max();
    // Starts one below the limit: the first retry reaches the largest value and the second stays
    // there, since a further increment would overflow a signed integer.
    store.enqueue({"r", "im", {}, top - 1});
    EXPECT_EQ(store.markRetry("r")->attempt, top);
    EXPECT_EQ(store.markRetry("r")->attempt, top);
}
