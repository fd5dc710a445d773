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
        constexpr char hex[] = "0123456789abcdef";
        for (std::size_t i = kSize - 1; i >= 1; --i, identity >>= 4) bytes_[i] = hex[identity & 0xf];
    }

    constexpr std::string_view view() const noexcept { return {bytes_, kSize}; }
    constexpr operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    static constexpr std::size_t size() noexcept { return kSize; }

    friend constexpr bool operator==(const ElementKey& a, const ElementKey& b) noexcept { return a.view() == b.view(); }

private:
    char bytes_[kSize];
};

} // namespace zuno::ui
