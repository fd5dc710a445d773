/*
 * Parses decimal text strictly into bounded integers, giving nullopt instead of a clamped or
 * partial value. Both parsers share an unsigned digit reader and then apply their own range.
 */
#include "platform/foundation/Decimal.hpp"

#include <charconv>
#include <limits>

namespace zuno {

namespace {

// Digits only; none for an empty text, any other character or a value beyond 2^64-1.
std::optional<std::uint64_t> parseDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> parseSignedDecimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    // Only one sign is removed, so "+-5" still starts with '-' and parseDigits refuses it.
    if (!text.empty() && (text.front() == '+' || negative)) text.remove_prefix(1);
    const auto magnitude = parseDigits(text);
    if (!magnitude) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (*magnitude > max) return std::nullopt;
        return static_cast<std::int64_t>(*magnitude);
    }
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus,
    // and is returned as min() directly because its positive form does not fit int64_t.
    if (*magnitude > max + 1) return std::nullopt;
    if (*magnitude == max + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(*magnitude);
}

std::optional<std::uint16_t> parsePortNumber(std::string_view text) {
    const auto value = parseDigits(text);
    // Checked before the cast, which would turn 65536 into 0.
    if (!value || *value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

} // namespace zuno
