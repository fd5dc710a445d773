/*
 * Checks how the account record is decoded from its bytes and which login methods may be removed.
 * Payloads are written as spaced hex, turned into bytes and passed to the decoder, whose fields
 * are compared one by one. A payload may stop before the profile fields at its end, but one cut
 * short earlier must throw an error that carries a reason. The unlink rules are tried on records
 * built directly, without decoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Settings/AccountInfo.hpp"
#include "core/Messaging/ZunoError.hpp"
#include "platform/foundation/Bytes.hpp"

using namespace zuno;

namespace {

// Each byte takes three characters, two digits and a space, so a text that gets more appended must
// end in a space to keep the step.
Bytes hex(const std::string& h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 3) out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Strings carry their length first: 00 is the empty e-mail, 05 precedes apple, 03 precedes abc.
// The 02 before the 05 is the method count and stands for one method, as the count is signed.
const std::string workedExample = "00 02 00 00 02 05 61 70 70 6C 65 00 03 61 62 63 ";

TEST(AccountInfo, DecodesTheLayoutWithOptionalProfileFieldsAtTheEnd) {
    auto info = AccountInfo::decode(hex(workedExample));
    EXPECT_EQ(info.email, "");
    EXPECT_TRUE(info.emailVerified);
    EXPECT_FALSE(info.hasPassword);
    EXPECT_EQ(info.loginMethods, (std::vector<AccountInfo::LoginMethodInfo>{{"apple", "", "abc"}}));
    EXPECT_EQ(info.nickname, "");

    // The payload ends right after the nickname, so the avatar falls back to empty instead of
    // failing.
    auto withNick = AccountInfo::decode(hex(workedExample + "02 61 62 "));
    EXPECT_EQ(withNick.nickname, "ab");
    EXPECT_EQ(withNick.avatarURL, "");
    auto full = AccountInfo::decode(hex(workedExample + "01 61 01 62 01 63 FF FF "));
    EXPECT_EQ(full.avatarURL, "b");
    EXPECT_EQ(full.bio, "c") << "bytes after the bio are ignored";

    EXPECT_TRUE(AccountInfo::decode(hex("00 01 00 00 00 ")).emailVerified) << "any nonzero flag is true";
    EXPECT_TRUE(AccountInfo::decode(hex("00 00 00 00 00 ")).loginMethods.empty());
}

TEST(AccountInfo, TruncatedPayloadsFailWithTheDecodeReason) {
    // The cuts fall after the provider's name, after the first flag, and inside an e-mail that
    // announces five bytes but has one.
    for (const std::string& bad : {std::string(), std::string("00 02 00 00 02 05 61 70 70 6C 65 "), std::string("00 02 "),
                                   std::string("05 61 "),
                                   // a negative method count is malformed, not an empty list
                                   std::string("00 00 00 00 01 "), std::string("00 00 00 00 03 01 61 00 00 ")}) {
        try {
            AccountInfo::decode(hex(bad));
            ADD_FAILURE() << "decoded: " << bad;
        } catch (const ZunoError& e) {
            auto* p = e.as<ZunoError::Payload>();
            ASSERT_TRUE(p) << bad;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // check.
            EXPECT_EQ(p->reason.rfind("AccountInfo decode: ", 0), 0u) << p->reason;
        }
    }
}

TEST(AccountInfo, LinkedMethodQueries) {
    auto with = [](std::vector<std::string> providers, bool password) {
        AccountInfo info;
        info.hasPassword = password;
        for (auto& p : providers) info.loginMethods.push_back({p, "", ""});
        return info;
    };
    EXPECT_TRUE(with({"apple"}, false).hasLoginMethod("apple"));
    EXPECT_FALSE(with({"apple"}, false).hasLoginMethod("Apple"));
    EXPECT_FALSE(with({"apple"}, false).hasLoginMethod("google"));
    // What is left after unlinking must still let the person in: e-mail counts only together with
    // a password, and a password alone does not count.
    EXPECT_TRUE(with({"apple", "email"}, true).canUnbind("apple"));
    EXPECT_FALSE(with({"apple", "email"}, false).canUnbind("apple"));
    EXPECT_TRUE(with({"apple", "google"}, false).canUnbind("apple"));
    EXPECT_FALSE(with({"apple"}, true).canUnbind("apple"));
    EXPECT_TRUE(with({"apple", "email"}, true).canUnbind("google"));
}

} // namespace
