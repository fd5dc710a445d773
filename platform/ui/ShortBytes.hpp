#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zuno::ui {

// Copies a short piece without a call: two overlapping loads cover 4 to 16 bytes.
[[gnu::always_inline]] inline char* copySmall(char* p, std::string_view s) {
    const std::size_t n = s.size();
    const char* q = s.data();
    if (n >= 8 && n <= 16) {
        std::memcpy(p, q, 8);
        std::memcpy(p + n - 8, q + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(p, q, 4);
        std::memcpy(p + n - 4, q + n - 4, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) p[i] = q[i];
    } else {
        std::memcpy(p, q, n);
    }
    return p + n;
}

// Equality of a few words of bytes (keys, names, a modifier's arguments) without a call: two
// overlapping loads below 8 bytes, else a word at a time with the last one overlapping.
[[gnu::always_inline]] inline bool sameBytes(const char* p, const char* q, std::size_t n) {
    auto word = [](const char* s, auto w) {
        std::memcpy(&w, s, sizeof w);
        return w;
    };
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    if (n < 8)
        return ((word(p, std::uint32_t{}) ^ word(q, std::uint32_t{})) |
                (word(p + n - 4, std::uint32_t{}) ^ word(q + n - 4, std::uint32_t{}))) == 0;
    std::uint64_t diff = word(p + n - 8, std::uint64_t{}) ^ word(q + n - 8, std::uint64_t{});
    for (std::size_t i = 0; i + 8 < n; i += 8) diff |= word(p + i, std::uint64_t{}) ^ word(q + i, std::uint64_t{});
    return diff == 0;
}

// Equality of short keys and names; longer ones go to memcmp.
[[gnu::always_inline]] inline bool sameSmall(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    return n <= 16 ? sameBytes(a.data(), b.data(), n) : std::memcmp(a.data(), b.data(), n) == 0;
}

} // namespace zuno::ui
