// Addresses in peers' messages and profiles (avatars, links, cards) are read by the address
// parser: any text parses or is refused, and what parses writes back to the same parts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/URL.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = zuno::URL::parse(text);
    if (!url) return 0;
    const auto again = zuno::URL::parse(url->string());
    if (!again || *again != *url) __builtin_trap();
    (void)url->pathSegments();
    return 0;
}
