#include <cstddef>
#include <cstdint>

#include "core/Network/ServerErrorMapping.hpp"

// Gateway error bodies are arbitrary JSON or text from the server.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zuno::ResponseEnvelope response{1, 500, 0, zuno::Bytes(data, data + size)};
    auto error = zuno::mapServerError(response, "fuzz.action");
    if (!error) __builtin_trap();
    return 0;
}
