/*
 * Tests the helper that other tests can use to build envelopes from field names and values instead
 * of hand-written bytes. A small schema drives it: names are looked up there, values are checked
 * against the field types and then encoded. The result goes through the real decoder, registry and
 * store, so a mismatch between the helper and the production format shows up here.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/Binlog/ObjectStore.hpp"
#include "core/Binlog/TypeRegistry.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"
#include "tests/support/ObjectUpdateFixture.hpp"

namespace zuno {
namespace {

using binlog_test::hex;
using test::ObjectUpdateFixture;

BinlogSchema fixtureSchema() {
    return BinlogSchema{
        1,
        {TypeDescriptor{20, "Message",
                        {FieldDescriptor{1, "id", FieldType::int64}, FieldDescriptor{2, "conversation_id", FieldType::int64},
                         FieldDescriptor{5, "msg_type", FieldType::int32}, FieldDescriptor{6, "payload", FieldType::bytes},
                         FieldDescriptor{10, "recalled", FieldType::bool_}, FieldDescriptor{12, "title", FieldType::string},
                         FieldDescriptor{13, "skipped", FieldType::int64, false, true}}}},
        {EnumDescriptor{1, "Kind", {EnumValueDescriptor{1, "text"}}}},
        {UpdateDomainDescriptor{1, "conversation", "conversation_id", FieldType::int64, "position", FieldType::int64,
                                "business_replay", "conv.list", "conv.diff"}},
        "fixture-hash"};
}

TEST(ObjectUpdateFixture, BuildsEnvelopeBytesThatDecodeAndApply) {
    const ObjectUpdateFixture f(fixtureSchema());
    // The builder takes type before id, the reverse of CreateBlock and of the store's get.
    const Bytes bytes = f.envelope(1, 42, 7)
                            .create(20, 900, {{"title", std::string("hi")}, {"id", 900}, {"msg_type", -1}, {"recalled", true}})
                            .update(20, 900, {{"payload", hex("aabb")}})
                            .remove(20, 899)
                            .bytes();
    const auto envelope = ObjectUpdateEnvelope::decode(bytes);
    EXPECT_EQ(envelope.domainID, 1u);
    EXPECT_EQ(envelope.streamID, 42);
    EXPECT_EQ(envelope.position, 7u);
    ASSERT_EQ(envelope.batch.blocks.size(), 3u);
    // Fields land in id order whatever order they were given in: 1, 5, 10, 12.
    EXPECT_EQ(std::get<CreateBlock>(envelope.batch.blocks[0].value),
              (CreateBlock{900, 20, BitMask(hex("2214")), hex("880e 01 01 026869")}));

    auto registry = std::make_shared<TypeRegistry>();
    registry->load(f.schema());
    ObjectStore store(registry);
    store.apply(envelope.batch);
    // The update's payload is field 6, so 02aabb lands between fields 5 and 10.
    EXPECT_EQ(store.get(900, 20)->fields, hex("880e 01 02aabb 01 026869"));
    // Object 899 was never created, so removing it leaves a tombstone of its own.
    EXPECT_TRUE(store.get(899, 20)->deleted);
}

// Values are not converted to fit: the integer 1 is refused for a bool, and 2^40 is refused for an
// int32 field instead of being cut down.
TEST(ObjectUpdateFixture, RefusesWhatTheSchemaDoesNotAllow) {
    const ObjectUpdateFixture f(fixtureSchema());
    EXPECT_THROW(f.fields(99, {}), std::invalid_argument);
    EXPECT_THROW(f.fields(20, {{"nope", 1}}), std::invalid_argument);
    EXPECT_THROW(f.fields(20, {{"id", std::string("x")}}), std::invalid_argument);
    EXPECT_THROW(f.fields(20, {{"msg_type", std::int64_t{1} << 40}}), std::invalid_argument);
    EXPECT_THROW(f.fields(20, {{"recalled", 1}}), std::invalid_argument);
}

TEST(ObjectUpdateFixture, SchemaAnswerDecodesBackToTheSchema) {
    const auto schema = fixtureSchema();
    const Bytes answer = ObjectUpdateFixture::schemaAnswer(schema);
    // The answer is the schema hash as text, a zero byte, then the encoded schema. Splitting at
    // the first zero is enough, since the hash text contains none, and later zeros belong to the
    // document.
    const auto zero = std::find(answer.begin(), answer.end(), 0);
    ASSERT_NE(zero, answer.end());
    EXPECT_EQ(std::string(answer.begin(), zero), "fixture-hash");
    const ByteView document(&*(zero + 1), static_cast<std::size_t>(answer.end() - zero - 1));
    EXPECT_EQ(BinlogSchema::decodeServerSchema(document, "fixture-hash"), schema);
}

} // namespace
} // namespace zuno
