/*
 * Turns the remote endpoint document from JSON into typed values and its entries into the
 * ServerEndpoint form. decode reads every key through small typed readers that share one lookup,
 * and the first fault throws. A caller therefore gets a complete configuration or none.
 */
#include "app/Settings/RemoteEndpointConfig.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/foundation/URL.hpp"

namespace zuno {

namespace {

using json = nlohmann::json;

// The reference points into the given object, which must outlive it.
const json& field(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw std::invalid_argument(std::string("keyNotFound: \"") + key + "\"");
    return *it;
}

std::string text(const json& object, const char* key) {
    const auto& v = field(object, key);
    if (!v.is_string()) throw std::invalid_argument(std::string("typeMismatch: \"") + key + "\" is not a string");
    return v.get<std::string>();
}

std::int64_t integer(const json& object, const char* key) {
    const auto& v = field(object, key);
    // True for signed and unsigned integers alike, hence the range test that follows; 1.0 is
    // stored as a float and is refused.
    if (!v.is_number_integer()) throw std::invalid_argument(std::string("typeMismatch: \"") + key + "\" is not an integer");
    // An unsigned value above the signed range does not fit the field.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        throw std::invalid_argument(std::string("dataCorrupted: \"") + key + "\" is out of range");
    return v.get<std::int64_t>();
}

bool flag(const json& object, const char* key) {
    const auto& v = field(object, key);
    // No conversion is attempted: 1 or "true" is refused.
    if (!v.is_boolean()) throw std::invalid_argument(std::string("typeMismatch: \"") + key + "\" is not a boolean");
    return v.get<bool>();
}

} // namespace

// Long and short spellings share a kind. The simulator kind is never produced here, so an env of
// "simulator" becomes custom.
ServerEndpointKind RemoteEndpoint::kind() const {
    if (env == "dev-tailscale" || env == "tailscale") return ServerEndpointKind::tailscale;
    if (env == "dev-lan" || env == "lan") return ServerEndpointKind::lan;
    if (env == "staging") return ServerEndpointKind::staging;
    if (env == "production" || env == "prod") return ServerEndpointKind::production;
    return ServerEndpointKind::custom;
}

// The values follow the member order of ServerEndpoint; the closing false is editable.
ServerEndpoint RemoteEndpoint::asEndpoint() const { return {id, name, baseURL, kind(), priority, enabled, debugOnly, false}; }

RemoteEndpointConfig RemoteEndpointConfig::decode(std::string_view body) {
    json doc;
    try {
        doc = json::parse(body);
    } catch (const json::exception&) {
        // Replaces the JSON library's exception with the type the other checks throw.
        throw std::invalid_argument("dataCorrupted: the document is not valid JSON");
    }
    // Tested first because find on a non-object just returns end(), which would be reported as a
    // missing key.
    if (!doc.is_object()) throw std::invalid_argument("typeMismatch: the document is not an object");
    RemoteEndpointConfig config;
    config.version = integer(doc, "version");
    config.updatedAt = text(doc, "updated_at");
    config.defaultEnv = text(doc, "default_env");
    const auto& list = field(doc, "endpoints");
    if (!list.is_array()) throw std::invalid_argument("typeMismatch: \"endpoints\" is not an array");
    for (const auto& o : list) {
        if (!o.is_object()) throw std::invalid_argument("typeMismatch: an endpoint is not an object");
        RemoteEndpoint e;
        e.id = text(o, "id");
        e.name = text(o, "name");
        e.env = text(o, "env");
        e.baseURL = text(o, "base_url");
        // The parse is only a check; the address is kept exactly as written.
        if (!URL::parse(e.baseURL)) throw std::invalid_argument("dataCorrupted: \"base_url\" is not an address");
        e.priority = integer(o, "priority");
        e.enabled = flag(o, "enabled");
        e.debugOnly = flag(o, "debug_only");
        // Reached only after all checks, so one bad entry rejects the whole document. Repeated ids
        // are kept.
        config.endpoints.push_back(std::move(e));
    }
    return config;
}

} // namespace zuno
