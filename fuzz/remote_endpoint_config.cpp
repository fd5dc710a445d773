// The remote endpoint document comes from the network: any body must decode or fail with an
// exception, and what decodes must survive the cache's round trip.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "app/Settings/RemoteEndpointConfig.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto config = zuno::RemoteEndpointConfig::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        std::vector<zuno::ServerEndpoint> list;
        for (const auto& e : config.endpoints) list.push_back(e.asEndpoint());
        if (zuno::decodeCachedEndpoints(zuno::encodeCachedEndpoints(list)) != list) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
