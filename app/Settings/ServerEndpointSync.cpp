/*
 * Fetches the remote endpoint list, folds it into the built-in one, and probes the endpoint in
 * use. Both coroutines report by writing to published fields: a state text before the first await,
 * then the outcome on the way out. A sync passes through download, status check, decoding,
 * filtering, merging and caching, and a failure in download, status, decoding or caching ends it
 * with a failure text. Only a sync that reaches the end moves the stored sync time and checks the
 * selection against the new list.
 */
#include <algorithm>
#include <ctime>

#include "app/Settings/RemoteEndpointConfig.hpp"
#include "app/Settings/ServerEndpointStore.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

std::string ServerEndpointStore::formatSyncTime(std::chrono::system_clock::time_point at) {
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    // localtime_r fills the caller's struct instead of a shared static one. 5 March, 09:07 local
    // time comes out as "03-05 09:07", 11 characters, well within the buffer.
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m-%d %H:%M", &local);
    return buf;
}

std::string ServerEndpointStore::shortError(const std::string& description) {
    // Counts grapheme clusters, not bytes, so the cut can't split a Chinese character or a joined
    // emoji. With 81 clusters the first 80 are kept, and no ellipsis is added.
    const auto characters = unicode::graphemes(description);
    if (characters.size() <= 80) return description;
    std::string out;
    for (std::size_t i = 0; i < 80; ++i) out += characters[i];
    return out;
}

std::string ServerEndpointStore::remoteConfigHost() const {
    auto url = URL::parse(options_.remoteConfigURL);
    if (!url || !url->host) return options_.remoteConfigURL;
    return *url->host + (url->port && !url->port->empty() ? ":" + *url->port : "");
}

Task<void> ServerEndpointStore::refreshRemoteConfig() {
    // A sync started from a screen runs to its end even when the screen goes.
    auto keepAlive = weak_from_this().lock();
    remoteSyncState = "同步中";
    HttpRequest request;
    request.url = options_.remoteConfigURL;
    HttpOptions httpOptions;
    httpOptions.timeout = options_.fetchTimeout;
    httpOptions.bodyLimit = remoteDocumentLimit;
    HttpResponse response;
    try {
        response = co_await performHttp(std::move(request), httpOptions);
    } catch (const std::exception& e) {
        remoteSyncState = "同步失败：" + shortError(e.what());
        co_return;
    }
    if (response.status < 200 || response.status > 299) {
        remoteSyncState = "同步失败：配置中心不可用";
        co_return;
    }
    RemoteEndpointConfig config;
    try {
        config = RemoteEndpointConfig::decode(std::string_view(reinterpret_cast<const char*>(response.body.data()), response.body.size()));
    } catch (const std::exception& e) {
        remoteSyncState = "同步失败：" + shortError(e.what());
        co_return;
    }
    // Only entries that may be used enter the list and the cache; the cache is checked again
    // when it is read.
    std::vector<ServerEndpoint> remote;
    for (const auto& entry : config.endpoints) {
        auto endpoint = entry.asEndpoint();
        if (isAllowedRemoteEndpoint(endpoint)) remote.push_back(std::move(endpoint));
    }
    // Merging starts from the built-in list, not from the list now shown, so an entry that has
    // left the remote document disappears here.
    auto merged = merge(builtInEndpoints(), remote);
    endpoints = merged;
    try {
        UserDefaults::standard().set(cachedEndpointsKey, encodeCachedEndpoints(remote));
    } catch (const std::exception& e) {
        remoteSyncState = "同步失败：" + shortError(e.what());
        co_return;
    }
    const auto stamp = formatSyncTime(std::chrono::system_clock::now());
    lastRemoteSyncText = stamp;
    UserDefaults::standard().set(lastSyncKey, stamp);
    // Compares with the merged list, because the sync may have dropped the selected entry. In that
    // case the default takes over and is stored too, so the next launch reads a listed id.
    const bool selectionListed = std::any_of(merged.begin(), merged.end(),
                                             [&](const ServerEndpoint& e) { return e.id == selectedEndpointID.get(); });
    if (!selectionListed) {
        selectedEndpointID = defaultEndpointID(merged);
        UserDefaults::standard().set(selectedKey, selectedEndpointID.get());
    }
    remoteSyncState = "已同步";
}

Task<void> ServerEndpointStore::runDiagnostics() {
    auto keepAlive = weak_from_this().lock();
    // "测试当前节点": the endpoint the screen shows as the current one.
    const auto endpoint = endpointInUse();
    diagnosticState = "测试中";
    diagnostics = std::vector<EndpointDiagnosticItem>{};
    auto rows = co_await endpoint_probe::diagnose(endpoint.baseURL, options_.probeTimeouts, options_.tcpProbe);
    // Must be computed before the rows are moved into the published field below.
    const bool allPassed = std::all_of(rows.begin(), rows.end(), [](const EndpointDiagnosticItem& r) { return r.passed; });
    diagnostics = std::move(rows);
    diagnosticState = allPassed ? "全部通过" : "存在失败项";
}

} // namespace zuno
