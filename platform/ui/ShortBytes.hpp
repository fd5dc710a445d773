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

// Equality of short keys and names without a call: two overlapping loads from each side.
[[gnu::always_inline]] inline bool sameSmall(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char *p = a.data(), *q = b.data();
    auto word = [](const char* s, auto w) {
        std::memcpy(&w, s, sizeof w);
        return w;
    };
    if (n >= 8 && n <= 16)
        return ((word(p, std::uint64_t{}) ^ word(q, std::uint64_t{})) |
                (word(p + n - 8, std::uint64_t{}) ^ word(q + n - 8, std::uint64_t{}))) == 0;
    if (n >= 4 && n < 8)
        return ((word(p, std::uint32_t{}) ^ word(q, std::uint32_t{})) |
                (word(p + n - 4, std::uint32_t{}) ^ word(q + n - 4, std::uint32_t{}))) == 0;
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    return std::memcmp(p, q, n) == 0;
}

// Equality of a few words of bytes (a modifier's arguments, say) without a call: a word at a
// time, the last one overlapping.
[[gnu::always_inline]] inline bool sameBytes(const char* p, const char* q, std::size_t n) {
    if (n < 8) return sameSmall({p, n}, {q, n});
    auto word = [](const char* s) {
        std::uint64_t w;
        std::memcpy(&w, s, sizeof w);
        return w;
    };
    std::uint64_t diff = word(p + n - 8) ^ word(q + n - 8);
    for (std::size_t i = 0; i + 8 < n; i += 8) diff |= word(p + i) ^ word(q + i);
    return diff == 0;
}

} // namespace zuno::ui
