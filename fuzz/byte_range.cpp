// The Range header of a media request comes from the browser: the part it asks for lies inside
// the resource and within the cap, or it asks for the whole or for nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/wire/ByteRange.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick the resource's size and the cap, the rest is the header.
    const std::uint64_t totals[] = {0, 1, 100, 4096, 1ull << 40, UINT64_MAX};
    const std::uint64_t caps[] = {1, 16, 4 * 1024 * 1024, UINT64_MAX};
    const std::uint64_t total = totals[data[0] % 6];
    const std::uint64_t cap = caps[data[1] % 4];
    const std::string_view header(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto r = zuno::ui::parseByteRange(header, total, cap);
    if (r.ask != zuno::ui::RangeAsk::part) return 0;
    if (r.range.first > r.range.last || r.range.last >= total) __builtin_trap();
    if (r.range.last - r.range.first >= cap) __builtin_trap();
    return 0;
}
