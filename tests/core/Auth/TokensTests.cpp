/*
 * Checks the value types of the auth layer: how tokens compare, how they travel as JSON, and how a
 * device description and its platform name are converted. Valid values are taken to JSON and back,
 * while bad input must end in a defined error or an empty optional. Each test builds its own
 * values, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/Auth/DeviceContext.hpp"
#include "core/Auth/Tokens.hpp"

namespace zuno {
namespace {

TEST(Tokens, EqualityComparesEveryField) {
    const Tokens t{"a", "r", Date(1000)};
    EXPECT_EQ(t, (Tokens{"a", "r", Date(1000)}));
    EXPECT_NE(t, (Tokens{"a", "r", Date(1001)}));
    EXPECT_NE(t, (Tokens{"a", "r2", Date(1000)}));
    EXPECT_NE(t, (Tokens{"a2", "r", Date(1000)}));
}

TEST(Tokens, JsonUsesTheReferenceDateEpoch) {
    // The date holds seconds since 1970, and encoding subtracts the offset, so only 12.5 reaches
    // the JSON. The fraction shows that the time is not cut to whole seconds.
    const Tokens t{"acc", "ref", Date(referenceDateOffset + 12.5)};
    const auto j = nlohmann::json::parse(t.encodeJSON());
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(j["access"], "acc");
    EXPECT_EQ(j["refresh"], "ref");
    EXPECT_DOUBLE_EQ(j["accessExpiresAt"].get<double>(), 12.5);
    EXPECT_EQ(Tokens::decodeJSON(t.encodeJSON()), t);

    // 0 is 2001-01-01T00:00:00Z; other keys are ignored; integers are numbers too.
    const Tokens zero = Tokens::decodeJSON(R"({"access":"a","refresh":"r","accessExpiresAt":0,"extra":[1]})");
    // Decoding adds the offset back, so a stored 0 becomes 978307200 seconds since 1970.
    EXPECT_DOUBLE_EQ(zero.accessExpiresAt.timeIntervalSince1970(), 978307200.0);
}

TEST(Tokens, DecodingRefusesMissingOrMistypedKeysWithoutQuotingThem) {
    // The string tokens all contain "secret", so one search of the error text shows whether a
    // value leaked. The last text is cut off: the JSON library's own parse error is not an
    // std::invalid_argument, so letting it through would fail the test.
    const char* bad[] = {
        R"({"access":"secret-a","accessExpiresAt":1})",
        R"({"refresh":"secret-r","accessExpiresAt":1})",
        R"({"access":"secret-a","refresh":"secret-r"})",
        R"({"access":"secret-a","refresh":"secret-r","accessExpiresAt":"1"})",
        R"({"access":7,"refresh":"secret-r","accessExpiresAt":1})",
        R"(["secret-a"])",
        R"({"access":"secret-a", "refresh":)",
    };
    for (const char* json : bad) {
        try {
            Tokens::decodeJSON(json);
            ADD_FAILURE() << "decoded: " << json;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
        }
    }
}

TEST(DeviceContext, PlatformRawValuesAndJson) {
    EXPECT_EQ(platformFromRawValue("iOS"), Platform::iOS);
    EXPECT_EQ(platformFromRawValue("macOS"), Platform::macOS);
    EXPECT_EQ(platformFromRawValue("android"), Platform::android);
    EXPECT_EQ(platformFromRawValue("windows"), Platform::windows);
    // Matching is case-sensitive, and unknown or empty text gives no platform instead of a
    // default.
    for (const char* raw : {"ios", "IOS", "Android", "", "linux"}) EXPECT_EQ(platformFromRawValue(raw), std::nullopt) << raw;
    for (auto p : {Platform::iOS, Platform::macOS, Platform::android, Platform::windows})
        EXPECT_EQ(platformFromRawValue(rawValue(p)), p);

    const DeviceContext d{"id-1", "Ann's phone", Platform::android, "2.3"};
    const nlohmann::json j = d;
    EXPECT_EQ(j, nlohmann::json::parse(
                     R"({"deviceID":"id-1","deviceName":"Ann's phone","platform":"android","appVersion":"2.3"})"));
    EXPECT_EQ(j.get<DeviceContext>(), d);
    EXPECT_NE(d, (DeviceContext{"id-1", "Ann's phone", Platform::iOS, "2.3"}));
    // The lower-case "ios" must stop the whole conversion, not yield a context with some fallback
    // platform.
    EXPECT_THROW(nlohmann::json::parse(R"({"deviceID":"i","deviceName":"n","platform":"ios","appVersion":"1"})")
                     .get<DeviceContext>(),
                 std::invalid_argument);
}

} // namespace
} // namespace zuno
