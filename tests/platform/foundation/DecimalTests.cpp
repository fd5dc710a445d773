/*
 * Pins what the signed-decimal and port-number parsers accept and refuse: each table pairs a text
 * with its expected value, nullopt meaning the whole text is refused, and a loop prints the text
 * of a failing row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Decimal.hpp"

using namespace zuno;

// Both ends of the int64 range parse, and the next value beyond each is refused.
// 18446744073709551616 is 2^64, which arithmetic wrapping at 64 bits would turn into 0, so
// overflow must be caught before it wraps.
TEST(Decimal, OneSignAtMostThenDigitsOnly) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::string text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"-0", 0},
        {"9223372036854775807", max},
        {"-9223372036854775808", min},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"+-42", std::nullopt},
        {"-+42", std::nullopt},
        {"++42", std::nullopt},
        {"--42", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" 42", std::nullopt},
        {"42 ", std::nullopt},
        {"4_2", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"\xef\xbc\x94\xef\xbc\x92", std::nullopt}, // full-width digits
    };
    for (const auto& c : cases) EXPECT_EQ(parseSignedDecimal(c.text), c.value) << '"' << c.text << '"';
}

// A port takes no sign, not even a plus. 18446744073709551696 is 2^64 + 80, so a sum wrapped at 64
// bits would pass for port 80.
TEST(Decimal, PortNumbersAreDigitsUpTo65535) {
    const struct {
        std::string text;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"8080", 8080}, {"0", 0},          {"65535", 65535},     {"65536", std::nullopt}, {"99999", std::nullopt},
        {"", std::nullopt}, {"+80", std::nullopt}, {"-1", std::nullopt}, {"80x", std::nullopt}, {"x80", std::nullopt},
        {" 80", std::nullopt}, {"18446744073709551696", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePortNumber(c.text), c.port) << '"' << c.text << '"';
}
