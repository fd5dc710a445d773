// A mini-program manifest document, as a package or a scanned code hands it over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/MiniProgram/MiniManifestParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const auto where = *zuno::URL::parse("https://a.example/manifest.json");
    try {
        const auto m = zuno::parseMiniManifest(text, where);
        // Everything decoded came out of the input.
        if (m.appID.size() > size || m.permissions.size() > size || m.allowedDomains.size() > size) __builtin_trap();
        if (!(m.manifestURL == where)) __builtin_trap();
    } catch (const zuno::ManifestDecodingError&) {
    }
    return 0;
}
