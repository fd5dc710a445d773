// The cached endpoint list is read back from a file at every start: any text must decode or
// fail with an exception, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "app/Settings/ServerEndpoint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto list = zuno::decodeCachedEndpoints(std::string_view(reinterpret_cast<const char*>(data), size));
        if (zuno::decodeCachedEndpoints(zuno::encodeCachedEndpoints(list)) != list) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
