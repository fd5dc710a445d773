#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zuno {

enum class ServerEndpointKind { simulator, tailscale, lan, staging, production, custom };

std::string_view rawValue(ServerEndpointKind kind);
std::optional<ServerEndpointKind> serverEndpointKindFromRawValue(std::string_view raw);

// One server the app can talk to; `id` is the key of selection, merging and the default rule.
struct ServerEndpoint {
    std::string id;
    std::string name;
    std::string baseURL;
    ServerEndpointKind kind = ServerEndpointKind::custom;
    std::int64_t priority = 0;
    bool enabled = true;
    bool debugOnly = false;
    bool editable = false;

    bool operator==(const ServerEndpoint&) const = default;
};

// The cached-endpoint JSON: an array of objects with every key present. Decoding throws on any
// missing key, wrong type, unknown kind or base address that does not parse.
std::string encodeCachedEndpoints(const std::vector<ServerEndpoint>& endpoints);
std::vector<ServerEndpoint> decodeCachedEndpoints(std::string_view json);

} // namespace zuno
