#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/Settings/ServerEndpoint.hpp"

namespace zuno {

// One entry of the remote endpoint document.
struct RemoteEndpoint {
    std::string id;
    std::string name;
    std::string env;
    std::string baseURL;
    std::int64_t priority = 0;
    bool enabled = true;
    bool debugOnly = false;

    bool operator==(const RemoteEndpoint&) const = default;

    // By exact, case-sensitive comparison of `env`; anything unknown is custom.
    ServerEndpointKind kind() const;
    ServerEndpoint asEndpoint() const;
};

// The document served at the remote configuration address.
struct RemoteEndpointConfig {
    std::int64_t version = 0;
    std::string updatedAt;
    std::string defaultEnv;
    std::vector<RemoteEndpoint> endpoints;

    bool operator==(const RemoteEndpointConfig&) const = default;

    // Every key required, other keys ignored. Throws std::exception (with a description) on text
    // that is not JSON, a missing key, a value of the wrong type or a base address that does not
    // parse.
    static RemoteEndpointConfig decode(std::string_view json);
};

} // namespace zuno
