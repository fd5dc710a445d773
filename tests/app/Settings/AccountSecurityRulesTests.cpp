/*
 * Pins the checks on user names, new passwords and e-mailed codes as tables of input and expected
 * answer. Each rule returns the text to show, or nothing when the input is accepted. The user name
 * rule also hands back the cleaned-up name through its second argument. Lengths are counted in
 * characters, so Chinese text sits beside ASCII.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/Settings/AccountSecurityStore.hpp"

namespace zuno {
namespace {

// Repeats the whole string, so a character of several bytes stays intact.
std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

using S = AccountSecurityStore;

TEST(AccountSecurityRules, UserNames) {
    struct Case {
        std::string input;
        std::optional<std::string> problem;
        std::string normalized;
    };
    // Three to thirty characters pass: a plus 29 more is the longest, a plus 30 is refused.
    // Spaces, tabs and the two Unicode spaces are trimmed and capitals lowered, but a trailing
    // line break is kept and breaks the pattern. Blank input gets the empty text, not the pattern
    // one.
    const Case cases[] = {
        {"ab", S::usernamePatternText, "ab"},
        {"abc", std::nullopt, "abc"},
        {"a" + times("b", 29), std::nullopt, "a" + times("b", 29)},
        {"a" + times("b", 30), S::usernamePatternText, "a" + times("b", 30)},
        {"  ChatFan_1\t", std::nullopt, "chatfan_1"},
        {"\u3000chat_fan\u00a0", std::nullopt, "chat_fan"},
        {"   ", S::usernameEmptyText, ""},
        {"", S::usernameEmptyText, ""},
        {"1abc", S::usernamePatternText, "1abc"},
        {"_abc", S::usernamePatternText, "_abc"},
        {"ab-c", S::usernamePatternText, "ab-c"},
        {"ab.c", S::usernamePatternText, "ab.c"},
        {"abc\n", S::usernamePatternText, "abc\n"},
        {"名字abc", S::usernamePatternText, "名字abc"},
    };
    for (const auto& c : cases) {
        std::string normalized;
        EXPECT_EQ(S::usernameProblem(c.input, &normalized), c.problem) << c.input;
        // The cleaned-up name is filled in even when the name is refused.
        EXPECT_EQ(normalized, c.normalized) << c.input;
    }
}

TEST(AccountSecurityRules, PasswordsCountCharactersNotBytes) {
    struct Case {
        std::string fresh, confirmation;
        std::optional<std::string> problem;
    };
    // Length is judged before the confirmation: the first row fails both and reports the short
    // one. Seven 密 take 21 bytes in UTF-8 yet are still too short.
    const Case cases[] = {
        {times("a", 7), "different", S::passwordShortText},
        {times("a", 8), times("a", 8), std::nullopt},
        {times("a", 72), times("a", 72), std::nullopt},
        {times("a", 73), times("a", 73), S::passwordLongText},
        {times("密", 8), times("密", 8), std::nullopt},
        {times("密", 7), times("密", 7), S::passwordShortText},
        {times("密", 73), times("密", 73), S::passwordLongText},
        {times("a", 8), times("a", 9), S::passwordMismatchText},
        {"", "", S::passwordShortText},
    };
    for (const auto& c : cases) EXPECT_EQ(S::passwordProblem(c.fresh, c.confirmation), c.problem) << c.fresh;
}

TEST(AccountSecurityRules, CodesAreSixCharactersOfAnyKind) {
    // The six Chinese numerals pass though they take 18 bytes.
    const std::pair<std::string, bool> cases[] = {
        {"12345", false}, {"123456", true}, {"1234567", false}, {"abcdef", true}, {"一二三四五六", true}, {"", false},
    };
    for (const auto& [code, accepted] : cases) EXPECT_EQ(!S::codeProblem(code).has_value(), accepted) << code;
}

} // namespace
} // namespace zuno
