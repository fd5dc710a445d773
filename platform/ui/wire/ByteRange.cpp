/*
 * Splits a Range header at its first dash, parses each side strictly as decimal, then clamps the
 * inclusive offsets to the resource and to the part cap.
 */
#include "platform/ui/wire/ByteRange.hpp"

#include <charconv>

namespace zuno::ui {

namespace {

// Nineteen digits always fit in 64 bits; the end check refuses trailing characters, as in "12x".
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty() || s.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

} // namespace

RangeResult parseByteRange(std::string_view header, std::uint64_t total, std::uint64_t maxPart) {
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit) || maxPart == 0) return {};
    auto range = header.substr(unit.size());
    auto dash = range.find('-');
    if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return {};
    auto from = range.substr(0, dash), to = range.substr(dash + 1);
    ByteRange r;
    if (from.empty()) {
        // The last n bytes.
        auto n = number(to);
        if (!n) return {};
        if (*n == 0 || total == 0) return {RangeAsk::unsatisfiable, {}};
        // For 1000 bytes, "-200" gives 800 to 999, and "-5000" starts at 0 instead of wrapping
        // below it.
        r.first = *n >= total ? 0 : total - *n;
        r.last = total - 1;
    } else {
        auto a = number(from);
        if (!a) return {};
        std::optional<std::uint64_t> b;
        if (!to.empty()) {
            b = number(to);
            if (!b || *b < *a) return {};
        }
        // Also catches an empty resource, so total - 1 below cannot wrap.
        if (*a >= total) return {RangeAsk::unsatisfiable, {}};
        r.first = *a;
        r.last = b && *b < total ? *b : total - 1;
    }
    // Both ends count: with maxPart 100, 0-99 stays and 0-100 becomes 0-99.
    if (r.last - r.first >= maxPart) r.last = r.first + maxPart - 1;
    return {RangeAsk::part, r};
}

} // namespace zuno::ui
