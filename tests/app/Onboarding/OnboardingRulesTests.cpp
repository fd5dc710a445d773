/*
 * Pins down the text rules behind sign-up with plain function calls: the email and code checks,
 * password errors, input filters, passphrase kinds and email completion. Most tests are tables of
 * input and expected result run through one loop, so a new case is usually a new row. The
 * non-ASCII samples at the top are shared between tables and, repeated by a small helper, show
 * where a rule counts characters instead of bytes. No state passes from one test to another, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>
#include <string>

#include "app/Onboarding/EmailSuggestions.hpp"
#include "app/Onboarding/OnboardingRules.hpp"
#include "app/Onboarding/PassphraseOption.hpp"

using namespace zuno;

namespace {

const std::string fullWidth7 = "\xEF\xBC\x97";
const std::string ideographSeven = "\xE4\xB8\x83";
const std::string arabicIndic3 = "\xD9\xA3";
const std::string emoji = "\xF0\x9F\x98\x80";
const std::string han = "\xE5\xAD\x97";
// The letter and its accent are separate code points, three bytes in all, yet they read as one
// character. The single code point below is the same letter in composed form, two bytes long, so a
// bytewise comparison of the two fails.
const std::string eCombining = "e\xCC\x81";
const std::string eAcute = "\xC3\xA9";

// Appends the whole string each time, so a multi-byte character is never split. A count of zero or
// less gives an empty string.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

} // namespace

// The check needs one "@" and one "." anywhere, in either order. Surrounding spaces do not matter
// because nothing is trimmed, and "ann@example" fails only for want of a dot.
TEST(OnboardingRules, EmailCheckIsTwoSubstringTestsOnTheRawText) {
    struct Case {
        const char* email;
        bool passes;
    };
    for (const Case& c : {Case{"ann@example.com", true}, Case{"@.", true}, Case{".@", true},
                          Case{"  ann@example.com  ", true}, Case{"ann.example.com", false}, Case{"ann@example", false},
                          Case{"", false}})
        EXPECT_EQ(onboarding::looksLikeEmail(c.email), c.passes) << c.email;
}

TEST(OnboardingRules, SixDigitCodeAcceptsEveryKindOfNumberCharacter) {
    struct Case {
        std::string code;
        bool passes;
    };
    // The length must be exactly six characters, not bytes: six full-width digits take 18 bytes
    // and still pass. "12a456" and "12 456" have the right length and fail on one character.
    const Case cases[] = {
        {"123456", true},
        {times(fullWidth7, 6), true},
        {times(ideographSeven, 6), true},
        {times(arabicIndic3, 6), true},
        {"12345", false},
        {"1234567", false},
        {"12a456", false},
        {"12 456", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(onboarding::isNumberCode(c.code, 6), c.passes) << c.code;
}

TEST(OnboardingRules, NewPasswordRulesApplyInOrderAndCountCharacters) {
    struct Case {
        std::string password, repeat;
        std::optional<std::string> error;
    };
    const std::string eight = "abcdefgh";
    // The empty check comes before the length check, otherwise the first row would read as too
    // short. The limits are inclusive: 8 and 72 pass, 7 and 73 fail. Seven accented letters are 14
    // code points but only 7 characters, so they must fail, while eight emoji pass as 8.
    const Case cases[] = {
        {"", "", "password_empty"},
        {"abcdefg", "abcdefg", "password_too_short"},
        {eight, eight, std::nullopt},
        {times("a", 72), times("a", 72), std::nullopt},
        {times("a", 73), times("a", 73), "password_too_long"},
        {times(emoji, 8), times(emoji, 8), std::nullopt},
        {times(eCombining, 7), times(eCombining, 7), "password_too_short"},
        {eight, "abcdefgX", "password_mismatch"},
        // A short password is reported as short even when the repeat differs.
        {"abc", "xyz", "password_too_short"},
        // Canonically equivalent texts are the same password.
        {"pass" + eCombining + "word", "pass" + eAcute + "word", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(onboarding::newPasswordError(c.password, c.repeat), c.error) << c.password;
}

TEST(OnboardingRules, CredentialIsTrimmedAndLowerCased) {
    EXPECT_EQ(onboarding::normalizedCredential("  Ann@Example.COM\n"), "ann@example.com");
    // The literal is split in two because a hex escape takes every hex digit that follows it, and
    // the "B" of "Bob" would be read as part of the last byte.
    EXPECT_EQ(onboarding::normalizedCredential("\t\xE3\x80\x80" "Bob_1 "), "bob_1"); // an ideographic space too
    // Input made only of spaces ends up empty, so a caller can test for a missing credential after
    // normalizing.
    EXPECT_EQ(onboarding::normalizedCredential("   "), "");
}

TEST(OnboardingRules, FieldFiltersKeepTheirCharacterClassUpToTheLimit) {
    // Filtering comes before the limit. Cutting the raw text to six characters first would leave
    // "12a-3 " and give "123".
    EXPECT_EQ(onboarding::keepNumbers("12a-3 4b56789", 6), "123456");
    // Digits of other scripts are kept as they are, not converted to ASCII, so the result can hold
    // several bytes per digit.
    EXPECT_EQ(onboarding::keepNumbers(arabicIndic3 + "x" + fullWidth7, 6), arabicIndic3 + fullWidth7);
    EXPECT_EQ(onboarding::keepNumbers("123", 0), "");
    EXPECT_EQ(onboarding::keepLettersAndNumbers("ab c-1!", 32), "abc1");
    // The emoji goes, but the accented letter stays whole: its combining mark must not be dropped
    // as a non-letter.
    EXPECT_EQ(onboarding::keepLettersAndNumbers(han + emoji + eCombining + "9", 32), han + eCombining + "9");
    EXPECT_EQ(onboarding::keepLettersAndNumbers(times("a", 33), 32), times("a", 32));
}

TEST(PassphraseOption, MembersAndRawValues) {
    struct Row {
        PassphraseOption option;
        const char *raw, *title, *helper;
        int input, minimum;
        bool numeric;
        std::optional<int> dismiss;
    };
    // The rows stand in the order of allCases, which the loop below relies on. For the two fixed
    // kinds the input, minimum and dismiss lengths agree. The custom kinds have a minimum below
    // the input length and no dismiss length, since the end of typing cannot be told from a count.
    const Row rows[] = {
        {PassphraseOption::fourDigit, "fourDigit", "4 位数字", "输入 4 位数字", 4, 4, true, 4},
        {PassphraseOption::sixDigit, "sixDigit", "6 位数字", "输入 6 位数字", 6, 6, true, 6},
        {PassphraseOption::customNumeric, "customNumeric", "自定数字", "输入至少 4 位数字", 12, 4, true, std::nullopt},
        {PassphraseOption::customAlphanumeric, "customAlphanumeric", "自定字母数字", "输入至少 6 位字母或数字", 32, 6,
         false, std::nullopt},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(PassphraseOption(PassphraseOption::allCases[i]), r.option);
        EXPECT_EQ(r.option.rawValue(), r.raw);
        EXPECT_EQ(r.option.id(), r.raw);
        EXPECT_EQ(r.option.title(), r.title);
        EXPECT_EQ(r.option.helperText(), r.helper);
        EXPECT_EQ(r.option.inputLength(), r.input);
        EXPECT_EQ(r.option.minimumLength(), r.minimum);
        EXPECT_EQ(r.option.isNumericOnly(), r.numeric);
        EXPECT_EQ(r.option.autoDismissLength(), r.dismiss);
        // Raw values must survive the round trip, so renaming one breaks the lookup of any value
        // stored under the old name.
        EXPECT_EQ(PassphraseOption::fromRawValue(r.raw), std::optional<PassphraseOption>(r.option));
    }
    // The lookup is case-sensitive and has no default: an unknown or empty name gives no option.
    EXPECT_EQ(PassphraseOption::fromRawValue("SixDigit"), std::nullopt);
    EXPECT_EQ(PassphraseOption::fromRawValue(""), std::nullopt);
}

TEST(PassphraseOption, ValidityRuleOfEachKind) {
    struct Case {
        PassphraseOption option;
        std::string passphrase;
        bool valid;
    };
    // Fixed kinds want an exact count, custom kinds only a minimum. Thirteen digits are valid for
    // customNumeric although its input length is 12, so that length limits the field and not the
    // rule. Letters of any script count: four han characters plus "ab" make six. A space or an
    // emoji fails even when the count is right.
    const Case cases[] = {
        {PassphraseOption::fourDigit, "1234", true},
        {PassphraseOption::fourDigit, "123", false},
        {PassphraseOption::fourDigit, "12345", false},
        {PassphraseOption::fourDigit, "12a4", false},
        {PassphraseOption::fourDigit, times(fullWidth7, 4), true},
        {PassphraseOption::fourDigit, "", false},
        {PassphraseOption::sixDigit, "12345", false},
        {PassphraseOption::sixDigit, "123456", true},
        {PassphraseOption::customNumeric, "1234", true},
        {PassphraseOption::customNumeric, "123", false},
        {PassphraseOption::customNumeric, times("1", 13), true},
        {PassphraseOption::customAlphanumeric, "abc123", true},
        {PassphraseOption::customAlphanumeric, times(han, 4) + "ab", true},
        {PassphraseOption::customAlphanumeric, "abc12", false},
        {PassphraseOption::customAlphanumeric, "abc 12", false},
        {PassphraseOption::customAlphanumeric, "abc12" + emoji, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.option.accepts(c.passphrase), c.valid) << c.option.rawValue() << " " << c.passphrase;
}

// The caller passes in the validity, so the function only has to separate empty text from text
// that does not yet meet the rule.
TEST(OnboardingRules, ThePassphraseHintWarnsOnlyOnceSomethingIsTyped) {
    using onboarding::HintTone;
    struct Case {
        std::string passphrase;
        bool valid;
        HintTone tone;
    };
    for (const Case& c : {Case{"", false, HintTone::instruction}, Case{"1", false, HintTone::unmet}, Case{"123", false, HintTone::unmet},
                          Case{"1234", true, HintTone::met}})
        EXPECT_EQ(onboarding::passphraseHintTone(c.passphrase, c.valid), c.tone) << "\"" << c.passphrase << "\"";
}

TEST(EmailSuggestions, CompletionsAndCorrections) {
    using onboarding::emailSuggestions;
    using V = std::vector<std::string>;
    // Builds the expected list from the domain table itself, so reordering the table changes which
    // four are offered without breaking these checks. The table needs at least four entries.
    const auto first4 = [](const std::string& local) {
        V out;
        for (std::size_t i = 0; i < 4; ++i) out.push_back(local + "@" + std::string(onboarding::emailDomains[i]));
        return out;
    };
    EXPECT_EQ(emailSuggestions(""), V{});
    // A local part needs two characters and no inner space before domains are offered.
    EXPECT_EQ(emailSuggestions("a"), V{});
    EXPECT_EQ(emailSuggestions("an n"), V{});
    EXPECT_EQ(emailSuggestions("an"), first4("an"));
    // With nothing after the "@", the result is the same as with no "@" at all.
    EXPECT_EQ(emailSuggestions("ann@"), first4("ann"));
    EXPECT_EQ(emailSuggestions("@gmail"), V{});
    EXPECT_EQ(emailSuggestions("ann@gmail.con"), V{"ann@gmail.com"});
    EXPECT_EQ(emailSuggestions("ann@gmai.com"), V{"ann@gmail.com"}) << "a misspelling wins over prefix matches";
    EXPECT_EQ(emailSuggestions("ann@gmai"), V{"ann@gmail.com"});
    EXPECT_EQ(emailSuggestions("ann@hotmial.com"), V{"ann@hotmail.com"});
    EXPECT_EQ(emailSuggestions("ann@qq.con"), V{"ann@qq.com"});
    EXPECT_EQ(emailSuggestions("ann@unknown.example"), V{});
    EXPECT_EQ(emailSuggestions("ann@a@b"), V{}) << "a second @ matches no domain";
    // Both domains start with "yahoo.co", so both are offered. The extra parentheses are needed
    // because the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(emailSuggestions("ann@yahoo.co"), (V{"ann@yahoo.com", "ann@yahoo.co.jp"}));
    EXPECT_EQ(emailSuggestions("ann@sina.c"), (V{"ann@sina.com", "ann@sina.cn"}));
    EXPECT_EQ(emailSuggestions("  ANN@Gmail.com \n"), V{"ann@gmail.com"}) << "trimmed and lower-cased";

    // The correction matches the domain exactly as given, so a caller holding mixed case has to
    // lower it first.
    EXPECT_EQ(onboarding::correctedDomain("gmail.con"), "gmail.com");
    EXPECT_EQ(onboarding::correctedDomain("Gmail.con"), std::nullopt) << "case-sensitive";
    // A set drops duplicates, so a domain listed twice makes the sizes differ.
    const std::set<std::string_view> unique(onboarding::emailDomains.begin(), onboarding::emailDomains.end());
    EXPECT_EQ(unique.size(), onboarding::emailDomains.size());
}
