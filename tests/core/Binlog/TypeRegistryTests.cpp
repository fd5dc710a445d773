/*
 * Exercises a registry that answers lookups by id with optional copies, and the generated type
 * constants. Registering adds or replaces a single entry, while loading a schema discards
 * everything held before it, including earlier registrations. The two helpers build descriptors
 * from little more than an id, so comparing whole descriptors shows that the right entry came back
 * unchanged. The constants are compared by value for their ids and names, and by address to show
 * that threads share one object.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/Binlog/TypeRegistry.hpp"
#include "core/Generated/GeneratedTypes.hpp"

namespace zuno {
namespace {

TypeDescriptor type(std::uint64_t id, const char* name) { return TypeDescriptor{id, name, {FieldDescriptor{1, "id", FieldType::int64}}}; }
UpdateDomainDescriptor domain(std::uint32_t id) {
    return UpdateDomainDescriptor{id, "d", "s", FieldType::int64, "p", FieldType::int64, "r", "x.list", "x.diff"};
}

TEST(TypeRegistry, NewRegistryKnowsNothing) {
    const TypeRegistry r;
    EXPECT_EQ(r.descriptor(20), std::nullopt);
    EXPECT_EQ(r.domain(1), std::nullopt);
    EXPECT_EQ(r.enumDescriptor(1), std::nullopt);
    EXPECT_EQ(r.currentSchemaHash(), std::nullopt);
}

TEST(TypeRegistry, RegisterReplacesAndLoadForgets) {
    TypeRegistry r;
    r.register_(type(30, "first"));
    r.register_(type(30, "second"));
    EXPECT_EQ(r.descriptor(30)->typeName, "second");
    EXPECT_EQ(r.currentSchemaHash(), std::nullopt);

    // Id 30 was registered by hand and is not in this schema, so its disappearance proves that a
    // load replaces the content instead of merging into it.
    r.load(BinlogSchema{1, {type(10, "A"), type(20, "B")}, {EnumDescriptor{4, "E", {}}}, {domain(1), domain(2)}, "h1"});
    EXPECT_EQ(r.descriptor(30), std::nullopt);
    EXPECT_EQ(r.descriptor(10), type(10, "A"));
    EXPECT_EQ(r.domain(2), domain(2));
    EXPECT_EQ(r.enumDescriptor(4)->enumName, "E");
    EXPECT_EQ(r.currentSchemaHash(), "h1");

    // An empty hash is still a loaded hash: the registry then reports an empty string, not the
    // nullopt of a registry that has loaded nothing.
    r.load(BinlogSchema{2, {type(20, "B2")}, {}, {}, ""});
    EXPECT_EQ(r.descriptor(10), std::nullopt);
    EXPECT_EQ(r.descriptor(20)->typeName, "B2");
    EXPECT_EQ(r.domain(1), std::nullopt);
    EXPECT_EQ(r.enumDescriptor(4), std::nullopt);
    EXPECT_EQ(r.currentSchemaHash(), std::string());
}

TEST(TypeRegistry, RepeatedIdKeepsTheLastAndLookupsAreCopies) {
    TypeRegistry r;
    // Duplicate ids within one schema must be accepted, with the later entry winning.
    r.load(BinlogSchema{1, {type(10, "first"), type(10, "last")}, {}, {domain(3), domain(3)}, "h"});
    auto d = r.descriptor(10);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->typeName, "last");
    d->fields.clear();
    d->typeName = "changed";
    EXPECT_EQ(r.descriptor(10), type(10, "last"));
}

TEST(GeneratedTypes, FixedIdsAndNames) {
    const std::vector<std::pair<const GeneratedType*, GeneratedType>> table = {
        {&GeneratedTypes::user(), {10, "User"}},
        {&GeneratedTypes::message(), {20, "Message"}},
        {&GeneratedTypes::conversation(), {21, "Conversation"}},
        {&GeneratedTypes::group(), {22, "Group"}},
        {&GeneratedTypes::conversationSummary(), {23, "ConversationSummary"}},
        {&GeneratedTypes::conversationEvent(), {24, "ConversationEvent"}},
        {&GeneratedTypes::moment(), {30, "Moment"}},
        {&GeneratedTypes::video(), {40, "Video"}},
    };
    for (const auto& [constant, expected] : table) EXPECT_EQ(*constant, expected);
    EXPECT_NE(GeneratedTypes::message(), (GeneratedType{20, "message"}));
}

TEST(GeneratedTypes, ConcurrentFirstUseYieldsOneValue) {
    // The vector is sized before the threads start and each thread writes its own slot, so no lock
    // is needed; the joins must come before the reads.
    std::vector<const GeneratedType*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &GeneratedTypes::moment(); });
    }
    for (auto& t : threads) t.join();
    // The set collapses equal addresses, so eight pointers to one object leave a size of 1.
    EXPECT_EQ(std::set<const GeneratedType*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0]->typeID, 30u);
}

} // namespace
} // namespace zuno
