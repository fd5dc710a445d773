#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno::ui {

// The key the page knows an element by: "k" and the low 48 bits of the node's identity in
// hex. Worked out where it is read, so no node carries a copy.
class ElementKey {
public:
    static constexpr std::size_t kSize = 13;

    constexpr explicit ElementKey(std::uint64_t identity) noexcept : bytes_{'k'} {
        // Every element written works one out: eight digits at a time, one per byte of a word.
        const std::uint64_t high = hexDigits(identity >> 32 & 0xffff), low = hexDigits(identity & 0xffffffff);
        for (std::size_t i = 0; i < 4; ++i) bytes_[1 + i] = static_cast<char>(high >> (8 * (3 - i)));
        for (std::size_t i = 0; i < 8; ++i) bytes_[5 + i] = static_cast<char>(low >> (8 * (7 - i)));
    }

    constexpr std::string_view view() const noexcept { return {bytes_, kSize}; }
    constexpr operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    static constexpr std::size_t size() noexcept { return kSize; }

    friend constexpr bool operator==(const ElementKey& a, const ElementKey& b) noexcept { return a.view() == b.view(); }

private:
    // The eight hex digits of `v` (below 2^32), the lowest digit in the lowest byte.
    static constexpr std::uint64_t hexDigits(std::uint64_t v) noexcept {
        v = (v & 0xffff0000) << 16 | (v & 0xffff);
        v = (v & 0x0000ff000000ff00) << 8 | (v & 0x000000ff000000ff);
        v = (v & 0x00f000f000f000f0) << 4 | (v & 0x000f000f000f000f);
        const std::uint64_t letters = (v + 0x0606060606060606) >> 4 & 0x0101010101010101;  // digits 10-15
        return v + 0x3030303030303030 + letters * ('a' - '0' - 10);
    }

    char bytes_[kSize];
};

} // namespace zuno::ui
