/*
 * Checks the text behind a friend's QR code in both directions: building it from a user id and
 * handle, and reading the id back from scanned text. The parser yields either an id or an error
 * code, and the last test feeds the builder's output to it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/Me/FriendQRCode.hpp"

using namespace zuno;

namespace {

// An id of zero or below gives an empty payload. The handle is not escaped, so its own "?" stays
// in the text; the parser is unaffected because it reads the first piece alone.
TEST(FriendQRCode, PayloadCarriesIdAndHandleOnlyForASignedInUser) {
    EXPECT_EQ(friendQRCodePayload(0, "@a"), "");
    EXPECT_EQ(friendQRCodePayload(-3, "@a"), "");
    EXPECT_EQ(friendQRCodePayload(7, ""), "zunora://user/7?id=");
    EXPECT_EQ(friendQRCodePayload(42, "@alice?x"), "zunora://user/42?id=@alice?x") << "handle as stored";
}

TEST(FriendQRCode, ParserReadsTheFirstPieceAsADecimalId) {
    struct Case {
        std::string scanned;
        FriendQRCodeParse expected;
    };
    const std::string bad = "invalid_friend_target", noPrefix = "invalid_qr_code";
    const std::vector<Case> table = {
        {"zunora://user/42?id=@alice", std::int64_t{42}},
        {"zunora://user/42", std::int64_t{42}},
        {"zunora://user/42?x=1&y=2", std::int64_t{42}},
        {"zunora://user/?42", std::int64_t{42}},  // the empty piece before "?" is dropped
        {"zunora://user/??7??", std::int64_t{7}},
        {"zunora://user/+5?id=", std::int64_t{5}},
        {"zunora://user/-9", std::int64_t{-9}},
        {"zunora://user/0", std::int64_t{0}},
        {"zunora://user/zunora://user/12", std::int64_t{12}},  // every prefix is removed
        {"zunora://user/1zunora://user/2", std::int64_t{12}},
        {"zunora://user/9223372036854775807", std::int64_t{9223372036854775807}},
        {"zunora://user/-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"zunora://user/9223372036854775808", bad},
        {"zunora://user/?id=42", bad},
        {"zunora://user/", bad},
        {"zunora://user/???", bad},
        {"zunora://user/ 42", bad},
        {"zunora://user/42 ", bad},
        {"zunora://user/+-4", bad},
        {"zunora://user/--4", bad},
        {"zunora://user/+", bad},
        {"zunora://user/4２", bad},  // a full-width digit is not a decimal digit
        {"ZUNORA://USER/42", noPrefix},
        {" zunora://user/42", noPrefix},
        {"zunora://group/42", noPrefix},
        {"", noPrefix},
    };
    for (const auto& c : table) EXPECT_EQ(parseFriendQRCode(c.scanned), c.expected) << c.scanned;
}

TEST(FriendQRCode, PayloadAndParserAgree) {
    for (std::int64_t id : {1LL, 42LL, 9223372036854775807LL})
        EXPECT_EQ(parseFriendQRCode(friendQRCodePayload(id, "@h")), FriendQRCodeParse{id});
}

} // namespace
