/*
 * Checks the form codec in both directions: a field list is encoded and read back, raw queries are
 * decoded, and a field is looked up by name.
 */
#include <gtest/gtest.h>

#include "platform/foundation/FormEncoding.hpp"

using namespace zuno;

TEST(FormEncoding, EncodesEveryReservedByteAndDecodesBack) {
    const form::Fields fields = {{"redirect_uri", "http://127.0.0.1:5/oauth/callback?x=1&y"},
                                 {"scope", "openid email"},
                                 {"name", "\xE5\xB0\x8F\xE6\x98\x8E"},
                                 {"empty", ""},
                                 {"safe", "A-z_0.9~"}};
    const auto text = form::encode(fields);
    // The first 61 characters end at the escaped question mark; the = and & inside the value come
    // after it and are covered by the round trip below.
    EXPECT_EQ(text.substr(0, 61), "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Foauth%2Fcallback%3F");
    EXPECT_NE(text.find("scope=openid%20email&"), std::string::npos);
    EXPECT_NE(text.find("name=%E5%B0%8F%E6%98%8E&"), std::string::npos);
    EXPECT_NE(text.find("&safe=A-z_0.9~"), std::string::npos);
    EXPECT_EQ(form::decode(text), fields);
}

TEST(FormEncoding, DecodesQueriesAsBrowsersSendThem) {
    struct Case {
        const char* text;
        std::optional<form::Fields> expected;
    };
    // Empty pieces between ampersands are dropped, and only the first = splits a pair. One
    // malformed escape, in a name or a value, refuses the whole query.
    const Case cases[] = {
        {"", form::Fields{}},
        {"code=ab+c%2B&state=s", form::Fields{{"code", "ab c+"}, {"state", "s"}}},
        {"&&a=1&", form::Fields{{"a", "1"}}},
        {"flag&a==b", form::Fields{{"flag", ""}, {"a", "=b"}}},
        {"a=%2", std::nullopt},
        {"a=%G0", std::nullopt},
        {"%=1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(form::decode(c.text), c.expected) << c.text;

    const form::Fields twice = {{"state", "first"}, {"state", "second"}};
    // With a repeated name the first value wins.
    EXPECT_EQ(form::value(twice, "state"), "first");
    EXPECT_EQ(form::value(twice, "code"), std::nullopt);
}
