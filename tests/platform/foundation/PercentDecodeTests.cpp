/*
 * Checks the hex digit lookup and the percent decoding of single strings, where a malformed escape
 * yields nullopt instead of being passed through.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/FormEncoding.hpp"
#include "platform/foundation/HexDigit.hpp"

namespace zuno {
namespace {

TEST(HexDigitValue, BothCasesAndNothingElse) {
    for (char c = '0'; c <= '9'; ++c) EXPECT_EQ(hexDigitValue(c), c - '0') << c;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(hexDigitValue(static_cast<char>('a' + i)), 10 + i);
        EXPECT_EQ(hexDigitValue(static_cast<char>('A' + i)), 10 + i);
    }
    // These are the neighbours of the three valid ranges, such as / and : around the digits and @
    // and ` before the letters. The explicit length 12 keeps the zero byte from ending the string,
    // and \xff is negative where char is signed.
    for (char c : std::string("gG/:@`xX %\0\xff", 12)) EXPECT_EQ(hexDigitValue(c), -1) << static_cast<int>(c);
}

TEST(PercentDecode, EscapesDecodeAndMalformedOnesGiveNone) {
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    };
    // Unlike form::decode, a plus stays a plus here. Escapes may yield any byte, even zero, which
    // is why that row gives its length of 3. Both digits are checked, so %G0 and %0G each fail.
    for (const auto& c : std::vector<Case>{{"", ""},
                                           {"plain/path.js", "plain/path.js"},
                                           {"a+b", "a+b"},
                                           {"%2B%2b", "++"},
                                           {"odd%20name%25.css", "odd name%.css"},
                                           {"%E5%B0%8F", "\xE5\xB0\x8F"},
                                           {"x%00y", std::string("x\0y", 3)},
                                           {"%41", "A"},
                                           {"%", std::nullopt},
                                           {"%4", std::nullopt},
                                           {"end%2", std::nullopt},
                                           {"%zz", std::nullopt},
                                           {"%G0", std::nullopt},
                                           {"%0G", std::nullopt}}) {
        EXPECT_EQ(form::percentDecode(c.text), c.decoded) << c.text;
    }
}

} // namespace
} // namespace zuno
