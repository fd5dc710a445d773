// Form and query decoding of outside text (the sign-in redirect's query, provider replies).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/FormEncoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto fields = zuno::form::decode(text);
    if (!fields) return 0;
    std::size_t total = 0;
    for (const auto& [name, value] : *fields) total += name.size() + value.size();
    if (total > size) __builtin_trap();
    // Encoding what was decoded and decoding again gives the same fields.
    auto again = zuno::form::decode(zuno::form::encode(*fields));
    if (!again || again->size() != fields->size()) __builtin_trap();
    for (std::size_t i = 0; i < fields->size(); ++i)
        if ((*again)[i] != (*fields)[i]) __builtin_trap();
    return 0;
}
