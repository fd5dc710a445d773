/*
 * Decides which server the app talks to, from built-in entries, a cached remote list, a saved
 * choice and an optional address from the environment. Cached entries are filtered first, then
 * merged with the built-in ones and sorted. The constructor publishes that list before it restores
 * the selection, because the saved id is looked up in it. select() stores the id under the same
 * key that the constructor and resolvedBaseURL read.
 */
#include "app/Settings/ServerEndpointStore.hpp"

#include <algorithm>
#include <map>

#include "platform/foundation/URL.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/Endpoint.hpp"

namespace zuno {

namespace {

// The connection layer's own test: an address literal in 127.0.0.0/8 or ::1, or "localhost".
bool isLoopbackAddress(const std::string& url) {
    // An address that cannot be parsed counts as not loopback, so the plain-http exception does
    // not extend to it.
    try {
        return Endpoint::parse(url).isLoopback();
    } catch (const std::exception&) {
        return false;
    }
}

// The cache may be a string of JSON or an array value; the array is dumped back to text so that
// one decoder handles both. Other types count as no cache.
std::optional<std::string> cachedText() {
    auto v = UserDefaults::standard().value(ServerEndpointStore::cachedEndpointsKey);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_array()) return v->dump();
    return std::nullopt;
}

} // namespace

// Order matters: builtInDefault takes the second entry and selectedEndpoint falls back to the
// first.
const std::vector<ServerEndpoint>& ServerEndpointStore::builtInEndpoints() {
    static const std::vector<ServerEndpoint> list = {
        {"dev-localhost", "本机模拟器", developmentBaseURL, ServerEndpointKind::simulator, 10, true, true, false},
        {productionID, "生产环境", productionBaseURL, ServerEndpointKind::production, 100, true, false, false},
    };
    return list;
}

const ServerEndpoint& ServerEndpointStore::builtInDefault() { return builtInEndpoints()[1]; }

// Either the retired host or port 8443 on any host is enough. An address that does not parse is
// not retired, but isAllowedRemoteEndpoint refuses it.
bool ServerEndpointStore::isRetiredEndpoint(const ServerEndpoint& endpoint) {
    auto url = URL::parse(endpoint.baseURL);
    if (!url) return false;
    if (url->host && *url->host == retiredHost) return true;
    return url->port && *url->port == "8443";
}

bool ServerEndpointStore::isAllowedRemoteEndpoint(const ServerEndpoint& endpoint, bool debugEntriesAllowed) {
    if (endpoint.debugOnly && !debugEntriesAllowed) return false;
    auto url = URL::parse(endpoint.baseURL);
    if (!url || !url->host || url->host->empty()) return false;
    if (url->scheme == "https") return true;
    return url->scheme == "http" && isLoopbackAddress(endpoint.baseURL);
}

std::vector<ServerEndpoint> ServerEndpointStore::loadCachedEndpoints() {
    auto text = cachedText();
    // The size is checked before parsing, so an oversized cache costs no decoding. As with a
    // missing or broken one, the built-in entries are then all that remains.
    if (!text || text->size() > remoteDocumentLimit) return {};
    std::vector<ServerEndpoint> cached;
    try {
        cached = decodeCachedEndpoints(*text);
    } catch (const std::exception&) {
        return {};
    }
    // The rules are applied again at each load, so an entry cached earlier disappears once they no
    // longer admit it.
    std::erase_if(cached, [](const ServerEndpoint& e) { return isRetiredEndpoint(e) || !isAllowedRemoteEndpoint(e); });
    return cached;
}

std::vector<ServerEndpoint> ServerEndpointStore::merge(const std::vector<ServerEndpoint>& builtIn,
                                                       const std::vector<ServerEndpoint>& remote) {
    // Keyed by id with the remote list second, so an enabled remote entry replaces the built-in
    // one of the same id. Disabled entries are skipped before that and replace nothing.
    std::map<std::string, ServerEndpoint> byID;
    for (const auto* list : {&builtIn, &remote})
        for (const auto& e : *list)
            if (e.enabled) byID[e.id] = e;
    std::vector<ServerEndpoint> out;
    for (auto& [id, e] : byID) out.push_back(e);
    // Lower numbers come first, then names. The map yields entries in id order and the sort is
    // stable, so full ties stay ordered by id.
    std::stable_sort(out.begin(), out.end(), [](const ServerEndpoint& a, const ServerEndpoint& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        return a.name < b.name;
    });
    return out;
}

std::vector<ServerEndpoint> ServerEndpointStore::loadEndpoints() { return merge(builtInEndpoints(), loadCachedEndpoints()); }

std::string ServerEndpointStore::defaultEndpointID(const std::vector<ServerEndpoint>& list) {
    std::vector<ServerEndpoint> enabled;
    std::copy_if(list.begin(), list.end(), std::back_inserter(enabled), [](const ServerEndpoint& e) { return e.enabled; });
    std::stable_sort(enabled.begin(), enabled.end(),
                     [](const ServerEndpoint& a, const ServerEndpoint& b) { return a.priority < b.priority; });
    // Production wins whatever its priority: with the built-in entries at 10 and 100, the
    // simulator sorts first, yet the production id is returned. An empty list gives that id too.
    for (const auto& e : enabled)
        if (e.id == productionID) return productionID;
    return enabled.empty() ? std::string(productionID) : enabled.front().id;
}

ServerEndpointStore::ServerEndpointStore() : ServerEndpointStore(Options{}) {}

ServerEndpointStore::ServerEndpointStore(Options options) : options_(std::move(options)) {
    remoteSyncState = "未同步";
    diagnosticState = "未测试";
    endpoints = loadEndpoints();
    auto saved = UserDefaults::standard().string(selectedKey);
    const auto& list = endpoints.get();
    auto it = saved ? std::find_if(list.begin(), list.end(), [&](const ServerEndpoint& e) { return e.id == *saved; })
                    : list.end();
    // A saved id that is gone from the list or retired gives way to the default. Only the
    // published field changes; the stored choice is not rewritten here.
    selectedEndpointID = (it != list.end() && !isRetiredEndpoint(*it)) ? *saved : defaultEndpointID(list);
    // While the environment names the server, the check mark stands on that server when the
    // list knows it: a mark on another would claim a choice this launch does not follow.
    if (options_.environmentBaseURL) {
        // This can be an entry made up for an unlisted address; its id is then not found and the
        // selection stays as it was.
        const auto inUse = endpointInUse(list, selectedEndpoint(), options_.environmentBaseURL);
        if (std::any_of(list.begin(), list.end(), [&](const ServerEndpoint& e) { return e.id == inUse.id; })) selectedEndpointID = inUse.id;
    }
    lastRemoteSyncText = UserDefaults::standard().string(lastSyncKey).value_or("从未同步");
}

// Returns a copy; an id the list lacks yields the first built-in entry.
ServerEndpoint ServerEndpointStore::selectedEndpoint() const {
    for (const auto& e : endpoints.get())
        if (e.id == selectedEndpointID.get()) return e;
    return builtInEndpoints().front();
}

namespace {
// One address written with or without a trailing slash.
std::string_view withoutTrailingSlash(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}
} // namespace

ServerEndpoint ServerEndpointStore::endpointInUse(const std::vector<ServerEndpoint>& list, const ServerEndpoint& selected,
                                                  const std::optional<std::string>& environmentBaseURL) {
    if (!environmentBaseURL) return selected;
    const auto named = withoutTrailingSlash(*environmentBaseURL);
    // The selection is compared before the list, so when several entries share the address the
    // user's own choice is kept.
    if (withoutTrailingSlash(selected.baseURL) == named) return selected;
    for (const auto& e : list)
        if (withoutTrailingSlash(e.baseURL) == named) return e;
    // No entry has this address, so a temporary one describes it; it is not added to the list.
    return ServerEndpoint{"environment", environmentEndpointName, *environmentBaseURL, ServerEndpointKind::custom, 0};
}

ServerEndpoint ServerEndpointStore::endpointInUse() const {
    return endpointInUse(endpoints.get(), selectedEndpoint(), options_.environmentBaseURL);
}

void ServerEndpointStore::select(const ServerEndpoint& endpoint) {
    selectedEndpointID = endpoint.id;
    UserDefaults::standard().set(selectedKey, endpoint.id);
}

// Works from stored defaults alone, without a store instance: it rebuilds the list and applies the
// constructor's rule that a saved id counts only while listed and not retired.
std::string ServerEndpointStore::resolvedBaseURL(const AppBundle& bundle) {
    const auto list = loadEndpoints();
    if (auto saved = UserDefaults::standard().string(selectedKey)) {
        for (const auto& e : list)
            if (e.id == *saved && e.enabled && !isRetiredEndpoint(e)) return e.baseURL;
    }
    const auto fallbackID = defaultEndpointID(list);
    for (const auto& e : list)
        if (e.id == fallbackID) return e.baseURL;
    if (auto configured = bundle.string("ZunoApiBaseURL"); configured && URL::parse(*configured)) return *configured;
    return builtInDefault().baseURL;
}

} // namespace zuno
