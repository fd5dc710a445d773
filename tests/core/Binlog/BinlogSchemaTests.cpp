/*
 * Checks how a server schema in JSON becomes a BinlogSchema, and which error a faulty one gives.
 * decodeServerSchema tries an object form first and then a bare array of types, so what it reports
 * depends on which attempt failed last. Most tests go through that entry point by way of the two
 * helpers; one calls the record decoders directly to see errors that the fallback would hide.
 * Faults in the JSON show up as SchemaDecodingError with a path, unknown type codes as
 * BinlogError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/BinlogSchemaJson.hpp"
#include "core/Binlog/SchemaDecodingError.hpp"
#include "tests/core/Binlog/BinlogTestSupport.hpp"

namespace zuno {
namespace {

using binlog_test::expectBinlogError;

// The hash comes from the caller, not from the document, so tests that don't care about it find
// "h1" in the result.
BinlogSchema decode(std::string_view json, const std::string& hash = "h1") {
    return BinlogSchema::decodeServerSchema(bytesOf(json), hash);
}

// Checks both the kind of fault and its path, where an empty path means the document root. Only
// SchemaDecodingError is caught; a BinlogError escapes and fails the calling test.
void expectSchemaError(std::string_view json, SchemaDecodingError::Case expected, const std::string& path) {
    try {
        decode(json);
        ADD_FAILURE() << "decoded: " << json;
    } catch (const SchemaDecodingError& e) {
        EXPECT_EQ(e.errorCase(), expected) << e.what();
        EXPECT_EQ(e.path(), path) << e.what();
    }
}

// Besides ordinary records this holds input that must have no effect: unknown keys, a schema_hash
// that the caller's hash overrides, a null primary_key that counts as false, and "ignored", which
// is not the key that sets the flag ("ignore" is). The ids and the enum value sit at the limits of
// their integer types, so a narrower type or a detour through floating point would show.
const char* kFullDocument = R"({
  "schema_version": 7,
  "schema_hash": "ignored",
  "extra": {"anything": [1, 2]},
  "types": [
    {"type_id": 20, "type_name": "Message", "unknown": true, "fields": [
      {"field_id": 1, "field_name": "id", "field_type": 1, "primary_key": true},
      {"field_id": 6, "field_name": "payload", "field_type": 4, "ignore": true},
      {"field_id": 10, "field_name": "recalled", "field_type": 5, "ignored": true, "primary_key": null}
    ]},
    {"type_id": 18446744073709551615, "type_name": "Huge", "fields": []}
  ],
  "enums": [{"enum_id": 4294967295, "enum_name": "Kind", "values": [{"value": -2147483648, "name": "min"}, {"value": 3, "name": "three"}]}],
  "update_domains": [{"domain_id": 1, "domain_name": "conversation", "stream_id_name": "conversation_id",
    "stream_id_type": 1, "position_name": "position", "position_type": 1, "replay_mode": "business_replay",
    "snapshot_route": "conv.list", "diff_route": "conv.diff"}]
})";

TEST(BinlogSchema, DecodesTheObjectForm) {
    const BinlogSchema expected{
        7,
        {TypeDescriptor{20, "Message",
                        {FieldDescriptor{1, "id", FieldType::int64, true, false},
                         FieldDescriptor{6, "payload", FieldType::bytes, false, true},
                         FieldDescriptor{10, "recalled", FieldType::bool_, false, false}}},
         TypeDescriptor{UINT64_MAX, "Huge", {}}},
        {EnumDescriptor{4294967295u, "Kind", {EnumValueDescriptor{INT32_MIN, "min"}, EnumValueDescriptor{3, "three"}}}},
        {UpdateDomainDescriptor{1, "conversation", "conversation_id", FieldType::int64, "position", FieldType::int64,
                                "business_replay", "conv.list", "conv.diff"}},
        "server-hash"};
    EXPECT_EQ(decode(kFullDocument, "server-hash"), expected);
}

TEST(BinlogSchema, OptionalListsAndBareArrayForm) {
    // A missing list and a null list both come out empty. A bare array has no place for a version,
    // so its schema version is 0.
    EXPECT_EQ(decode(R"({"schema_version": 3, "types": []})"), (BinlogSchema{3, {}, {}, {}, "h1"}));
    EXPECT_EQ(decode(R"({"schema_version": 3, "types": [], "enums": null})", ""), (BinlogSchema{3, {}, {}, {}, ""}));
    EXPECT_EQ(decode("[]"), (BinlogSchema{0, {}, {}, {}, "h1"}));
    // Repeated type ids are neither merged nor refused: both entries for 12 stay, in document
    // order.
    EXPECT_EQ(decode(R"([{"type_id": 12, "type_name": "Friendship", "fields": [{"field_id": 2, "field_name": "x", "field_type": 2}]},
                        {"type_id": 12, "type_name": "Again", "fields": []}])"),
              (BinlogSchema{0,
                            {TypeDescriptor{12, "Friendship", {FieldDescriptor{2, "x", FieldType::int32}}},
                             TypeDescriptor{12, "Again", {}}},
                            {},
                            {},
                            "h1"}));
    // Integral numbers written with a fraction or exponent are taken as integers.
    EXPECT_EQ(decode(R"({"schema_version": 3.0, "types": []})").schemaVersion, 3u);
}

TEST(BinlogSchema, FieldTypeCodes) {
    const std::vector<std::pair<int, FieldType>> codes = {
        {1, FieldType::int64}, {2, FieldType::int32}, {3, FieldType::string}, {4, FieldType::bytes}, {5, FieldType::bool_}};
    for (const auto& [code, type] : codes) {
        SCOPED_TRACE(code);
        // Server code, enum value and text name must convert both ways, so a new field type needs
        // an entry in each of these functions.
        EXPECT_EQ(fieldTypeFromServerCode(static_cast<std::uint8_t>(code)), type);
        EXPECT_EQ(fieldTypeServerCode(type), code);
        EXPECT_EQ(fieldTypeFromText(fieldTypeText(type)), type);
    }
    EXPECT_EQ(fieldTypeText(FieldType::bool_), "bool");
    EXPECT_EQ(fieldTypeFromText("boolean"), std::nullopt);
    // The codes just below and just above the valid range, and the largest a byte can hold. They
    // are reported as unexpectedEOF, the same error as for truncated input.
    for (int bad : {0, 6, 255}) {
        expectBinlogError([&] { fieldTypeFromServerCode(static_cast<std::uint8_t>(bad)); }, BinlogError::unexpectedEOF());
    }
}

// A faulty schema object is reported by the second, bare-array attempt: an array was expected.
TEST(BinlogSchema, FaultyObjectFormReportsTheArrayAttempt) {
    // Each root is an object, so the array attempt fails at once with an empty path and the real
    // cause is lost. That holds even for type code 9, whose first failure is a BinlogError. When a
    // real schema gives a type mismatch at the root, the fault may therefore lie anywhere inside
    // it.
    const std::vector<std::string> docs = {
        R"({"types": []})",
        R"({"schema_version": 1, "types": [{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": 9}]}]})",
        R"({"schema_version": 1, "types": [{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": "int64"}]}]})",
        R"({"schema_version": 1, "types": [], "update_domains": [{"domain_id": 1, "domain_name": "c", "stream_id_name": "s",
            "stream_id_type": 1, "position_name": "p", "position_type": 1, "replay_mode": "r", "snapshot_route": "a.b"}]})",
        R"({"schema_version": -1, "types": []})",
        R"({"schema_version": 1, "types": {}})",
    };
    for (const auto& d : docs) {
        SCOPED_TRACE(d);
        expectSchemaError(d, SchemaDecodingError::Case::typeMismatch, "");
    }
}

TEST(BinlogSchema, BareArrayErrorsNameTheirCauseAndPlace) {
    using C = SchemaDecodingError::Case;
    struct Case {
        const char* doc;
        C error;
        const char* path;
    };
    // An absent key, a null, a wrong JSON kind and a number that doesn't fit are four different
    // faults, each with the path of the value. Here 70000 is too large for field_id and 300 for
    // the one-byte type code. Text that isn't valid JSON, or isn't valid UTF-8 as in the last
    // case, fails before any value is reached and so has no path.
    const std::vector<Case> cases = {
        {"not json", C::dataCorrupted, ""},
        {"", C::dataCorrupted, ""},
        {"[1]", C::typeMismatch, "[0]"},
        {R"([{"type_name": "T", "fields": []}])", C::keyNotFound, "[0].type_id"},
        {R"([{"type_id": null, "type_name": "T", "fields": []}])", C::valueNotFound, "[0].type_id"},
        {R"([{"type_id": -1, "type_name": "T", "fields": []}])", C::dataCorrupted, "[0].type_id"},
        {R"([{"type_id": 1.5, "type_name": "T", "fields": []}])", C::dataCorrupted, "[0].type_id"},
        {R"([{"type_id": "1", "type_name": "T", "fields": []}])", C::typeMismatch, "[0].type_id"},
        {R"([{"type_id": 1, "type_name": 5, "fields": []}])", C::typeMismatch, "[0].type_name"},
        {R"([{"type_id": 1, "type_name": "T", "fields": [{"field_id": 70000, "field_name": "a", "field_type": 1}]}])",
         C::dataCorrupted, "[0].fields[0].field_id"},
        {R"([{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": 300}]}])",
         C::dataCorrupted, "[0].fields[0].field_type"},
        {R"([{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": "int64"}]}])",
         C::typeMismatch, "[0].fields[0].field_type"},
        // field_type is read first, so a field missing everything reports it.
        {R"([{"type_id": 1, "type_name": "T", "fields": [{}]}])", C::keyNotFound, "[0].fields[0].field_type"},
        {R"([{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": 1, "ignore": "yes"}]}])",
         C::typeMismatch, "[0].fields[0].ignore"},
        {"[{\"type_id\": 1, \"type_name\": \"\xff\", \"fields\": []}]", C::dataCorrupted, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        expectSchemaError(c.doc, c.error, c.path);
    }
}

TEST(BinlogSchema, BareArrayWithUnknownTypeCodeFailsWithBinlogError) {
    // Code 0 fits in a byte, so reading the number succeeds and the conversion to a field type is
    // what fails. The array form is the last attempt, so here the BinlogError reaches the caller.
    expectBinlogError(
        [] { decode(R"([{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": 0}]}])"); },
        BinlogError::unexpectedEOF());
}

TEST(BinlogSchema, FieldFlagsDefaultToFalse) {
    // The third field uses the key "ignored", which is skipped like any unknown key, so its flag
    // stays false.
    const auto s = decode(R"([{"type_id": 1, "type_name": "T", "fields": [
        {"field_id": 1, "field_name": "a", "field_type": 1},
        {"field_id": 2, "field_name": "b", "field_type": 1, "ignore": true},
        {"field_id": 3, "field_name": "c", "field_type": 1, "ignored": true}]}])");
    ASSERT_EQ(s.types.at(0).fields.size(), 3u);
    EXPECT_FALSE(s.types[0].fields[0].primaryKey);
    EXPECT_FALSE(s.types[0].fields[0].ignored);
    EXPECT_TRUE(s.types[0].fields[1].ignored);
    EXPECT_FALSE(s.types[0].fields[2].ignored);
    EXPECT_EQ((FieldDescriptor{1, "a", FieldType::int64}), (FieldDescriptor{1, "a", FieldType::int64, false, false}));
}

TEST(BinlogSchema, HashTakesPartInEquality) {
    EXPECT_NE((BinlogSchema{1, {}, {}, {}, "a"}), (BinlogSchema{1, {}, {}, {}, "b"}));
    // The document's own "x" loses to the hash passed in.
    EXPECT_EQ(decode(R"({"schema_version": 1, "types": [], "schema_hash": "x"})", "given").schemaHash, "given");
}

TEST(BinlogSchema, RecordDecodersReportTheFirstFaultInKeyOrder) {
    using C = SchemaDecodingError::Case;
    const auto domainJson = nlohmann::json::parse(R"({"domain_id": 2, "domain_name": "user_social", "stream_id_name": "user_id",
        "stream_id_type": 1, "position_name": "position", "position_type": 1, "replay_mode": "business_replay",
        "snapshot_route": "friend.list", "diff_route": "friend.diff"})");
    // Called directly, a record decoder has no fallback behind it, and its paths start at the
    // record, so they carry no index prefix.
    EXPECT_EQ(schema_json::decodeUpdateDomainDescriptor(domainJson),
              (UpdateDomainDescriptor{2, "user_social", "user_id", FieldType::int64, "position", FieldType::int64,
                                      "business_replay", "friend.list", "friend.diff"}));

    // Faults are put into copies, so the valid record stays whole for the next case.
    auto noDiff = domainJson;
    noDiff.erase("diff_route");
    try {
        schema_json::decodeUpdateDomainDescriptor(noDiff);
        ADD_FAILURE();
    } catch (const SchemaDecodingError& e) {
        EXPECT_EQ(e.errorCase(), C::keyNotFound);
        EXPECT_EQ(e.path(), "diff_route");
    }

    // The stream id type is converted before the position name is read.
    auto badCode = domainJson;
    // The record now has two faults, and the one that surfaces shows the order: a BinlogError
    // means the code was converted before the missing name was noticed.
    badCode["stream_id_type"] = 9;
    badCode.erase("position_name");
    expectBinlogError([&] { schema_json::decodeUpdateDomainDescriptor(badCode); }, BinlogError::unexpectedEOF());

    // field_type is read before field_id and field_name, and converted after them.
    try {
        // All three keys are faulty here, two of the wrong kind and field_name absent, yet
        // field_type is the one reported.
        schema_json::decodeFieldDescriptor(nlohmann::json::parse(R"({"field_id": "x", "field_type": "y"})"));
        ADD_FAILURE();
    } catch (const SchemaDecodingError& e) {
        EXPECT_EQ(e.path(), "field_type");
    }
    try {
        // 9 is a readable number, so reading field_type passes. The missing field_id is then
        // reported before the unknown code is converted.
        schema_json::decodeFieldDescriptor(nlohmann::json::parse(R"({"field_type": 9, "field_name": "a"})"));
        ADD_FAILURE();
    } catch (const SchemaDecodingError& e) {
        EXPECT_EQ(e.errorCase(), C::keyNotFound);
        EXPECT_EQ(e.path(), "field_id");
    }

    EXPECT_EQ(schema_json::decodeEnumDescriptor(nlohmann::json::parse(R"({"enum_id": 3, "enum_name": "E", "values": [{"name": "a", "value": 1}]})")),
              (EnumDescriptor{3, "E", {EnumValueDescriptor{1, "a"}}}));
    try {
        // 2147483648 is one more than a signed 32-bit value can hold, so it is refused instead of
        // wrapping to a negative number.
        schema_json::decodeEnumValueDescriptor(nlohmann::json::parse(R"({"value": 2147483648, "name": "a"})"));
        ADD_FAILURE();
    } catch (const SchemaDecodingError& e) {
        EXPECT_EQ(e.errorCase(), C::dataCorrupted);
        EXPECT_EQ(e.path(), "value");
    }
    // In the object form alone the bad type code is a binlog error; decodeServerSchema discards it.
    expectBinlogError(
        [] {
            schema_json::decodeBinlogSchema(nlohmann::json::parse(
                R"({"schema_version": 1, "types": [{"type_id": 1, "type_name": "T", "fields": [{"field_id": 1, "field_name": "a", "field_type": 9}]}]})"));
        },
        BinlogError::unexpectedEOF());
}

TEST(BinlogSchema, ErrorTextNamesCaseAndPlace) {
    try {
        decode(R"([{"type_id": 1, "type_name": "T", "fields": [{"field_id": 70000, "field_name": "a", "field_type": 1}]}])");
        ADD_FAILURE();
    } catch (const SchemaDecodingError& e) {
        // The text joins the case name, the path and a detail that quotes the number, so changing
        // the wording breaks this check.
        EXPECT_EQ(std::string(e.what()), "dataCorrupted at [0].fields[0].field_id: number 70000 does not fit");
    }
}

} // namespace
} // namespace zuno
