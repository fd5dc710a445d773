/*
 * Converts server endpoints to and from the cached JSON array, and endpoint kinds to and from
 * their names. Both directions of the kind conversion read one table, so a name the encoder writes
 * is one the decoder knows. Decoding is all or nothing: one faulty element throws and the whole
 * list is lost.
 */
#include "app/Settings/ServerEndpoint.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/foundation/URL.hpp"

namespace zuno {

namespace {
// A new kind needs a row here; without one it would be written as "custom" and read back as that.
constexpr std::pair<ServerEndpointKind, std::string_view> kindNames[] = {
    {ServerEndpointKind::simulator, "simulator"}, {ServerEndpointKind::tailscale, "tailscale"},
    {ServerEndpointKind::lan, "lan"},             {ServerEndpointKind::staging, "staging"},
    {ServerEndpointKind::production, "production"}, {ServerEndpointKind::custom, "custom"},
};
} // namespace

std::string_view rawValue(ServerEndpointKind kind) {
    for (auto [k, name] : kindNames)
        if (k == kind) return name;
    return "custom";
}

// An unknown name gives no value instead of custom, which leaves the decision to the caller;
// decodeCachedEndpoints treats it as an error.
std::optional<ServerEndpointKind> serverEndpointKindFromRawValue(std::string_view raw) {
    for (auto [k, name] : kindNames)
        if (name == raw) return k;
    return std::nullopt;
}

std::string encodeCachedEndpoints(const std::vector<ServerEndpoint>& endpoints) {
    auto array = nlohmann::json::array();
    for (const auto& e : endpoints) {
        // These keys must match the ones decodeCachedEndpoints reads. They differ from the remote
        // document's, which has "base_url" and "debug_only".
        array.push_back({{"id", e.id},
                         {"name", e.name},
                         {"baseURL", e.baseURL},
                         {"kind", std::string(rawValue(e.kind))},
                         {"priority", e.priority},
                         {"enabled", e.enabled},
                         {"debugOnly", e.debugOnly},
                         {"editable", e.editable}});
    }
    return array.dump();
}

std::vector<ServerEndpoint> decodeCachedEndpoints(std::string_view json) {
    // Malformed text, missing keys and wrong string types throw the JSON library's own exceptions,
    // the other checks std::invalid_argument, so callers should catch std::exception.
    auto array = nlohmann::json::parse(json);
    if (!array.is_array()) throw std::invalid_argument("cached endpoints: not an array");
    std::vector<ServerEndpoint> out;
    for (const auto& o : array) {
        if (!o.is_object()) throw std::invalid_argument("cached endpoints: element is not an object");
        ServerEndpoint e;
        e.id = o.at("id").get<std::string>();
        e.name = o.at("name").get<std::string>();
        e.baseURL = o.at("baseURL").get<std::string>();
        if (!URL::parse(e.baseURL)) throw std::invalid_argument("cached endpoints: bad address");
        auto kind = serverEndpointKindFromRawValue(o.at("kind").get<std::string>());
        if (!kind) throw std::invalid_argument("cached endpoints: unknown kind");
        e.kind = *kind;
        // Checked by hand because get would convert a float silently, turning 1.5 into 1.
        if (!o.at("priority").is_number_integer()) throw std::invalid_argument("cached endpoints: priority");
        e.priority = o.at("priority").get<std::int64_t>();
        // Each key is paired with a pointer to the member it fills, so the three flags share one
        // check.
        for (auto [key, field] : {std::pair{"enabled", &e.enabled}, {"debugOnly", &e.debugOnly}, {"editable", &e.editable}}) {
            if (!o.at(key).is_boolean()) throw std::invalid_argument("cached endpoints: flag");
            *field = o.at(key).get<bool>();
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace zuno
