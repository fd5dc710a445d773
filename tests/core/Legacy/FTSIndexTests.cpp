/*
 * Tests a text index that maps signed object ids to one text each and finds entries by substring.
 * Matching ignores case beyond ASCII but keeps accents apart, and hits come back in ascending id
 * order. A tombstone hides an entry from search without deleting its record, and a later upsert
 * brings the id back with new text.
 */
#include <gtest/gtest.h>

#include "core/Storage/FTSIndex.hpp"

using namespace zuno;

namespace {

std::vector<std::int64_t> idsOf(const std::vector<FTSRecord>& records) {
    std::vector<std::int64_t> ids;
    for (const auto& r : records) ids.push_back(r.objectID);
    return ids;
}

} // namespace

TEST(FTSIndex, SearchIgnoresCaseKeepsAccentsAndSortsById) {
    FTSIndex index;
    index.upsert(5, "Hello World");
    index.upsert(-3, "say hello");
    index.upsert(2, "HELLO again");
    index.upsert(7, "café");
    index.upsert(8, "ÉCOLE Straße");
    index.upsert(9, "ΣΟΦΙΑ");
    struct Case {
        const char* query;
        std::vector<std::int64_t> ids;
    };
    // "O W" matches across the space in "Hello World", so queries are not split into words. An
    // empty query finds nothing instead of everything.
    const Case cases[] = {
        {"hello", {-3, 2, 5}},
        {"O W", {5}},
        {"world", {5}},
        {"cafe", {}},
        {"CAFÉ", {7}},
        {"école", {8}},
        {"ecole", {}},
        {"straße", {8}},
        {"σοφια", {9}},
        {"", {}},
        {"absent", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(index.search(c.query)), c.ids) << c.query;
    }
    EXPECT_EQ(index.search("world").front(), (FTSRecord{5, "Hello World", false}));
}

TEST(FTSIndex, TombstonesHideEntriesUntilUpsertedAgain) {
    FTSIndex index;
    // A tombstone for an id that was not indexed still leaves a record, with empty text.
    index.tombstone(4);
    EXPECT_EQ(index.record(4), (FTSRecord{4, "", true}));
    EXPECT_TRUE(index.search("").empty());

    index.upsert(1, "first text");
    index.upsert(1, "second text");
    index.tombstone(1);
    index.tombstone(1);
    // The last text survives both tombstones, although search no longer finds it.
    EXPECT_EQ(index.record(1), (FTSRecord{1, "second text", true}));
    EXPECT_TRUE(index.search("text").empty());
    EXPECT_TRUE(index.search("second").empty());

    index.upsert(1, "back again");
    EXPECT_EQ(idsOf(index.search("again")), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(index.search("second").empty());
    EXPECT_EQ(index.record(99), std::nullopt);
}

TEST(FTSIndex, ResultsAreCopiesAndFlagsAreKept) {
    FTSIndex index(false, true);
    EXPECT_FALSE(index.isEncryptedAtRest());
    EXPECT_TRUE(index.usesCompleteUntilFirstUserAuthenticationProtection());
    EXPECT_TRUE(FTSIndex().isEncryptedAtRest());

    index.upsert(3, "note");
    auto hits = index.search("note");
    hits.front().text = "changed";
    EXPECT_EQ(index.record(3)->text, "note");
}
