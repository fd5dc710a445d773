/*
 * Chooses the base address for a launch and derives the account and socket addresses from it. A
 * usable environment value wins over the endpoint store. The overloads taking a bundle resolve the
 * base first, then call the ones taking text.
 */
#include "app/App/AppEndpoints.hpp"

#include <algorithm>
#include <cctype>

#include "app/Settings/ServerEndpointStore.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

std::optional<std::string> AppEndpoints::environmentBaseURL() {
    auto value = processInfo::environment("ZUNO_API_BASE_URL");
    if (!value) return std::nullopt;
    const bool blank = std::all_of(value->begin(), value->end(), [](unsigned char c) { return std::isspace(c); });
    if (blank || !URL::parse(*value)) return std::nullopt;
    return value;
}

std::string AppEndpoints::apiEndpoint(const AppBundle& bundle) {
    if (auto named = environmentBaseURL()) return *named;
    return ServerEndpointStore::resolvedBaseURL(bundle);
}

std::string AppEndpoints::authEndpoint(const std::string& base) {
    auto url = URL::parse(base);
    if (!url) return base;
    return url->appendingPathComponents({"v1", "rpc"}).string();
}

std::string AppEndpoints::wssEndpoint(const std::string& base) {
    URL url = URL::parse(base).value_or(URL{});
    // Any scheme but https becomes ws. The base's own path is replaced, not extended: /x becomes
    // /v1/im/connect here, while authEndpoint appends to it.
    url.scheme = url.scheme == "https" ? "wss" : "ws";
    url.path = "/v1/im/connect";
    auto built = url.string();
    // If the rebuilt text does not parse, the caller gets the base back unchanged.
    return URL::parse(built) ? built : base;
}

std::string AppEndpoints::authEndpoint(const AppBundle& bundle) { return authEndpoint(apiEndpoint(bundle)); }
std::string AppEndpoints::wssEndpoint(const AppBundle& bundle) { return wssEndpoint(apiEndpoint(bundle)); }

} // namespace zuno
