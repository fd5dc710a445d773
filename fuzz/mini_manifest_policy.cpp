// A manifest's content policy is the publisher's text: what is kept of it is made of whole
// directives the host's policy allows, and nothing that could break the header it is sent in.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/MiniProgram/MiniContentPolicy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto host = "default-src 'none'; script-src http://127.0.0.1:5001; img-src http://127.0.0.1:5001 data:; "
                      "connect-src 'none'; frame-ancestors http://127.0.0.1:5000";
    const auto narrowed = zuno::narrowedManifestPolicy(text, host, "http://127.0.0.1:5001");
    for (char c : narrowed.policy)
        if (c < 0x20 || c == 0x7F || c == ',') __builtin_trap();
    // Kept once, it is kept whole again.
    const auto again = zuno::narrowedManifestPolicy(narrowed.policy, host, "http://127.0.0.1:5001");
    if (again.policy != narrowed.policy || !again.dropped.empty()) __builtin_trap();
    return 0;
}
