#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zuno::ui {

// The key the page knows an element by: "k" and the low 48 bits of the node's identity in
// hex. Worked out where it is read, so no node carries a copy.
class ElementKey {
public:
    static constexpr std::size_t kSize = 13;

    explicit ElementKey(std::uint64_t identity) noexcept { write(bytes_, identity); }

    // The key's bytes put straight where they go; returns their end. Every element written
    // works one out: the digits go in as two words (bytes stored one at a time and read back
    // as words would stall the copy that follows).
    [[gnu::always_inline]] static char* write(char* p, std::uint64_t identity) noexcept {
        const std::uint64_t high = hexDigits(identity >> 32 & 0xffff), low = hexDigits(identity & 0xffffffff);
        // The lowest digit is in the lowest byte: swapped, the first digit comes first.
        const auto highDigits = static_cast<std::uint32_t>(__builtin_bswap64(high) >> 32);
        const std::uint64_t lowDigits = __builtin_bswap64(low);
        *p = 'k';
        std::memcpy(p + 1, &highDigits, 4);
        std::memcpy(p + 5, &lowDigits, 8);
        return p + kSize;
    }

    std::string_view view() const noexcept { return {bytes_, kSize}; }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    static constexpr std::size_t size() noexcept { return kSize; }

    friend bool operator==(const ElementKey& a, const ElementKey& b) noexcept { return a.view() == b.view(); }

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
static_assert(std::endian::native == std::endian::little, "the key's words are stored low byte first");

} // namespace zuno::ui
