/*
 * Checks how ZunoSession::userID reads the numeric uid claim out of a token, with one table of
 * tokens and expected ids. Most rows wrap a JSON payload through claimTokenWithPayload; the later
 * ones spell the pieces out by hand to test splitting and Base64 decoding. An unusable token must
 * give nullopt, not an error.
 */
#include <gtest/gtest.h>

#include "app/App/ZunoSession.hpp"
#include "tests/support/ClaimToken.hpp"

namespace zuno::test {
namespace {

TEST(AccessTokenUserID, ReadsTheUidClaim) {
    struct Case {
        std::string token;
        std::optional<std::int64_t> uid;
    };
    const std::string header = "eyJhbGciOiJub25lIn0"; // {"alg":"none"}
    // Numbers and strings follow different rules. A JSON number is cut toward zero (42.9 gives 42)
    // and saturates when too large, while a string must be a whole integer with at most one sign,
    // so "9223372036854775808" gives nullopt where the larger bare number gives INT64_MAX.
    const Case cases[] = {
        {claimTokenWithPayload(R"({"uid":42})"), 42},
        {claimTokenWithPayload(R"({"uid":"42"})"), 42},
        {claimTokenWithPayload(R"({"uid":"+42"})"), 42},
        {claimTokenWithPayload(R"({"uid":"-7"})"), -7},
        {claimTokenWithPayload(R"({"uid":"+-42"})"), std::nullopt},
        {claimTokenWithPayload(R"({"uid":"++42"})"), std::nullopt},
        {claimTokenWithPayload(R"({"uid":"-"})"), std::nullopt},
        {claimTokenWithPayload(R"({"uid":42.9})"), 42},
        {claimTokenWithPayload(R"({"uid":-42.9})"), -42},
        {claimTokenWithPayload(R"({"uid":9223372036854775807})"), INT64_MAX},
        // Out of range: read without failing, saturated.
        {claimTokenWithPayload(R"({"uid":18446744073709551615})"), INT64_MAX},
        {claimTokenWithPayload(R"({"uid":1e300})"), INT64_MAX},
        {claimTokenWithPayload(R"({"uid":"9223372036854775808"})"), std::nullopt},
        {claimTokenWithPayload(R"({"uid":"42x"})"), std::nullopt},
        {claimTokenWithPayload(R"({"uid":" 42"})"), std::nullopt},
        {claimTokenWithPayload(R"({"uid":true})"), std::nullopt},
        {claimTokenWithPayload(R"({"sub":42})"), std::nullopt},
        {claimTokenWithPayload(R"([42])"), std::nullopt},
        {"onlyonepiece", std::nullopt},
        // Empty pieces are dropped: the payload is the second non-empty one.
        {header + ".." + "eyJ1aWQiOjV9" + ".sig", 5},
        {"." + header + "." + "eyJ1aWQiOjV9", 5},
        // Bad Base64: a character outside the alphabet, whitespace, or a length of 4n+1.
        {header + ".eyJ1a*WQiOjV9.sig", std::nullopt},
        {header + ".eyJ1a WQiOjV9.sig", std::nullopt},
        {header + ".eyJ1aWQiOjV9A.sig", std::nullopt},
    };
    // The token is printed on failure because the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(ZunoSession::userID(c.token), c.uid) << c.token;
}

} // namespace
} // namespace zuno::test
