// Names of chosen files come from the browser page: whatever it sends, the name stays one safe
// component of a directory of ours.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Utf8.hpp"
#include "platform/web/PickedFileName.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the name, the rest the content type the page reported.
    const auto split = input.find('\n');
    const auto name = zuno::web::safeFileName(input.substr(0, split), split == std::string_view::npos ? "" : input.substr(split + 1));
    if (name.empty() || name.size() > 120 || name == "." || name == ".." || name.front() == '.') __builtin_trap();
    if (!zuno::isValidUtf8(name)) __builtin_trap();
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) __builtin_trap();
    return 0;
}
