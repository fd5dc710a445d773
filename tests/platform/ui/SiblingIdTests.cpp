#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Component.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/SiblingIdTable.hpp"

using namespace zuno;
using namespace zuno::ui;

namespace {

// How many times each segment came before, counted the slow way.
std::vector<std::uint32_t> expectedRepeats(const std::vector<std::uint64_t>& segments) {
    std::map<std::uint64_t, std::uint32_t> seen;
    std::vector<std::uint32_t> out;
    for (auto s : segments) out.push_back(seen[s]++);
    return out;
}

// Segments whose probes all start at `slot` in a table reset for `siblings`.
std::vector<std::uint64_t> startingAt(const SiblingIdTable& t, std::size_t slot, std::size_t count) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t s = 1; out.size() < count; ++s)
        if (t.slotOf(s) == slot) out.push_back(s);
    return out;
}

TEST(SiblingIdTable, CountsEarlierSiblingsWithTheSameSegment) {
    SiblingIdTable probe;
    probe.reset(20);  // 64 slots
    const auto same = startingAt(probe, 5, 4);
    const auto last = startingAt(probe, 63, 3);  // their probes wrap to the first slots

    struct Case {
        const char* name;
        std::vector<std::uint64_t> segments;
    };
    const Case cases[] = {
        {"none repeated", {11, 12, 13, 14}},
        {"one repeated at once", {7, 7}},
        {"repeats far apart", {1, 2, 3, 1, 4, 2, 1}},
        {"all the same", {9, 9, 9, 9, 9}},
        {"zero is a segment like any other", {0, 5, 0}},
        {"same start slot, distinct", {same[0], same[1], same[2], same[3]}},
        {"same start slot, repeated behind a neighbour", {same[0], same[1], same[2], same[1], same[2], same[0]}},
        {"probe wraps around the end", {last[0], last[1], last[2], last[2], last[0], last[1]}},
        {"wrapped probe meets an early slot", {startingAt(probe, 0, 1)[0], last[0], last[1], last[1], startingAt(probe, 0, 1)[0]}},
    };
    SiblingIdTable table;  // one table through every case: a reset forgets the level before
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table.reset(20);
        std::vector<std::uint32_t> got;
        for (auto s : c.segments) got.push_back(table.add(s));
        EXPECT_EQ(got, expectedRepeats(c.segments));
    }
}

TEST(SiblingIdTable, AFullLevelOfDistinctAndRepeatedSegments) {
    // As many ids as the table was reset for, half of them repeats, in a room that then is full
    // to its limit: every probe still ends.
    for (std::size_t siblings : {1, 2, 8, 9, 1000}) {
        SCOPED_TRACE(siblings);
        std::vector<std::uint64_t> segments;
        for (std::size_t i = 0; i < siblings; ++i) segments.push_back((i * 7919) % (siblings / 2 + 1));
        SiblingIdTable table;
        table.reset(siblings);
        std::vector<std::uint32_t> got;
        for (auto s : segments) got.push_back(table.add(s));
        EXPECT_EQ(got, expectedRepeats(segments));
    }
}

// Siblings keyed by the ids of a list; ids left empty are keyed by position.
struct KeyedScreen : Component {
    State<std::vector<std::string>> ids;
    View body() override {
        Children rows;
        for (auto& id : *ids) rows.push_back(id.empty() ? Text("-") : Text(id).id(id));
        return VStack(rows);
    }
};

const Node& stackOf(const Host& host) {
    const Node* n = host.tree().get();
    while (n->kind != Kind::vstack) n = n->children.at(0).get();
    return *n;
}

// A sibling whose id an earlier one had is told apart by how many came before it, and by
// nothing else: the same id at the same repeat has the same identity whatever stands around it.
TEST(SiblingIds, RepeatedIdsGetDistinctIdentitiesThatDependOnlyOnTheRepeat) {
    const std::vector<std::vector<std::string>> lists = {
        {"a", "b", "c"},
        {"a", "a"},
        {"b", "a", "a", "c", "a"},
        {"a", "", "a", "", "b"},
        {"c", "b", "a", "c", "b", "a", "a"},
        {"only"},
    };
    auto screen = std::make_shared<KeyedScreen>();
    Host host(screen);
    std::map<std::pair<std::string, int>, std::uint64_t> byRepeat;
    for (const auto& list : lists) {
        SCOPED_TRACE(::testing::PrintToString(list));
        screen->ids = list;
        host.render();
        const Node& stack = stackOf(host);
        ASSERT_EQ(stack.children.size(), list.size());
        std::map<std::string, int> count;
        std::set<std::uint64_t> distinct;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint64_t identity = stack.children[i]->identity;
            distinct.insert(identity);
            const auto& id = list[i];
            if (id.empty()) {
                EXPECT_EQ(identity, childIdentity(stack.identity, i, static_cast<std::uint64_t>(Kind::text)));
                continue;
            }
            const int repeat = count[id]++;
            if (repeat == 0) {
                EXPECT_EQ(identity, childIdentity(stack.identity, idSegment(id), static_cast<std::uint64_t>(Kind::text)));
            }
            auto [at, first] = byRepeat.emplace(std::make_pair(id, repeat), identity);
            if (!first) {
                EXPECT_EQ(at->second, identity) << id << " repeat " << repeat;
            }
        }
        EXPECT_EQ(distinct.size(), list.size());
    }
}

TEST(SiblingIds, ALongKeyedListKeepsEveryIdentityDistinctAcrossRenders) {
    std::vector<std::string> ids;
    for (int i = 0; i < 600; ++i) ids.push_back("row-" + std::to_string((i * 37) % 250));
    auto screen = std::make_shared<KeyedScreen>();
    screen->ids = ids;
    Host host(screen);
    std::vector<std::uint64_t> first;
    for (auto& c : stackOf(host).children) first.push_back(c->identity);
    EXPECT_EQ(std::set<std::uint64_t>(first.begin(), first.end()).size(), ids.size());

    host.render();
    std::vector<std::uint64_t> again;
    for (auto& c : stackOf(host).children) again.push_back(c->identity);
    EXPECT_EQ(again, first);
}

} // namespace
