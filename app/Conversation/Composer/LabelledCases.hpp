#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace zuno {

// One case of a closed enumeration the panels show: its raw value (the case name), its title
// and its system symbol.
template <class E>
struct LabelledCase {
    E value;
    std::string_view raw, title, icon;
};

// The cases of one enumeration in declaration order; raw lookups are exact and case-sensitive.
template <class E, std::size_t N>
struct LabelledCases {
    std::array<LabelledCase<E>, N> cases;

    constexpr const LabelledCase<E>& of(E value) const noexcept {
        for (const auto& c : cases)
            if (c.value == value) return c;
        return cases[0];
    }
    constexpr std::optional<E> fromRaw(std::string_view raw) const noexcept {
        for (const auto& c : cases)
            if (c.raw == raw) return c.value;
        return std::nullopt;
    }
    std::vector<E> all() const {
        std::vector<E> v;
        for (const auto& c : cases) v.push_back(c.value);
        return v;
    }
};

} // namespace zuno
