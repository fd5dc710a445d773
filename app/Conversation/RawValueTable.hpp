#pragma once
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace zuno {

// The text forms of a closed enumeration, in declaration order: lookups both ways, exact and
// case-sensitive.
template <class E, std::size_t N>
using RawValueTable = std::array<std::pair<E, std::string_view>, N>;

template <class E, std::size_t N>
constexpr std::string_view rawValueIn(const RawValueTable<E, N>& table, E value) noexcept {
    for (const auto& [e, raw] : table)
        if (e == value) return raw;
    return {};
}

template <class E, std::size_t N>
constexpr std::optional<E> caseIn(const RawValueTable<E, N>& table, std::string_view raw) noexcept {
    for (const auto& [e, r] : table)
        if (r == raw) return e;
    return std::nullopt;
}

} // namespace zuno
