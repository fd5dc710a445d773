/*
 * Tests the reading of a notification payload into a kind and a signed 64-bit object id. The id
 * may be an integer or a decimal text, and anything else gives nullopt instead of an exception or
 * a partial result.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Push/PushPayloadParser.hpp"

using namespace zuno;
using nlohmann::json;

TEST(PushPayloadParser, ReadsKindAndObjectIdOrGivesNone) {
    struct Case {
        const char* name;
        json payload;
        std::optional<PushPayload> expected;
    };
    // A text id may have one leading sign and must otherwise be digits from start to end, so
    // blanks, hex and trailing letters are refused. Both forms are held to the signed 64-bit
    // range: the text 9223372036854775808 is one above the maximum and gives none, while its
    // negative is the smallest valid id. The kind must be text but may be empty. Lists are written
    // with json::array because nlohmann::json reads a braced list of string-led pairs as an
    // object.
    const Case cases[] = {
        {"integer id", {{"kind", "message"}, {"object_id", 42}}, PushPayload{"message", 42}},
        {"empty kind", {{"kind", ""}, {"object_id", 42}}, PushPayload{"", 42}},
        {"negative integer", {{"kind", "k"}, {"object_id", -7}}, PushPayload{"k", -7}},
        {"largest integer", {{"kind", "k"}, {"object_id", INT64_MAX}}, PushPayload{"k", INT64_MAX}},
        {"unsigned beyond range", {{"kind", "k"}, {"object_id", UINT64_MAX}}, std::nullopt},
        {"text digits", {{"kind", "k"}, {"object_id", "42"}}, PushPayload{"k", 42}},
        {"text minus", {{"kind", "k"}, {"object_id", "-42"}}, PushPayload{"k", -42}},
        {"text plus", {{"kind", "k"}, {"object_id", "+42"}}, PushPayload{"k", 42}},
        {"text smallest", {{"kind", "k"}, {"object_id", "-9223372036854775808"}}, PushPayload{"k", INT64_MIN}},
        {"text beyond range", {{"kind", "k"}, {"object_id", "9223372036854775808"}}, std::nullopt},
        {"text digits then letter", {{"kind", "k"}, {"object_id", "42a"}}, std::nullopt},
        {"text leading blank", {{"kind", "k"}, {"object_id", " 42"}}, std::nullopt},
        {"text trailing blank", {{"kind", "k"}, {"object_id", "42 "}}, std::nullopt},
        {"text empty", {{"kind", "k"}, {"object_id", ""}}, std::nullopt},
        {"text sign only", {{"kind", "k"}, {"object_id", "-"}}, std::nullopt},
        {"text two signs", {{"kind", "k"}, {"object_id", "+-4"}}, std::nullopt},
        {"text hex", {{"kind", "k"}, {"object_id", "0x10"}}, std::nullopt},
        {"fraction", {{"kind", "k"}, {"object_id", 4.5}}, std::nullopt},
        {"bool", {{"kind", "k"}, {"object_id", true}}, std::nullopt},
        {"null", {{"kind", "k"}, {"object_id", nullptr}}, std::nullopt},
        {"list", {{"kind", "k"}, {"object_id", json::array({42})}}, std::nullopt},
        {"map", {{"kind", "k"}, {"object_id", {{"id", 42}}}}, std::nullopt},
        {"missing id", {{"kind", "k"}}, std::nullopt},
        {"missing kind", {{"object_id", 42}}, std::nullopt},
        {"numeric kind", {{"kind", 3}, {"object_id", 42}}, std::nullopt},
        {"extra keys ignored", {{"kind", "k"}, {"object_id", 42}, {"aps", {{"badge", 1}}}, {"x", "y"}},
         PushPayload{"k", 42}},
        {"not a map", json::array({"kind", "k"}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PushPayloadParser::parse(c.payload), c.expected) << c.name;
    }
}

TEST(PushPayloadParser, ParsesPayloadsDecodedFromNotificationJson) {
    // JSON decoding gives non-negative integers as unsigned values; they are ids all the same.
    EXPECT_EQ(PushPayloadParser::parse(json::parse(R"({"kind":"moment","object_id":9007199254740993})")),
              (PushPayload{"moment", 9007199254740993}));
    // The keys come in the other order and the id is text, and neither may affect the result.
    EXPECT_EQ(PushPayloadParser::parse(json::parse(R"({"object_id":"12","kind":"friend"})")),
              (PushPayload{"friend", 12}));
}
