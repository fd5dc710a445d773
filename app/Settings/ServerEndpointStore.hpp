#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/App/AppBundle.hpp"
#include "app/Settings/EndpointDiagnostics.hpp"
#include "app/Settings/ServerEndpoint.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

// Which server the app talks to: the built-in endpoints merged with the cached remote list, the
// selection kept in user defaults, and the default rule. A store belongs to one screen and lives
// on the main thread; the start-up resolver needs no store.
class ServerEndpointStore : public ObservableObject, public std::enable_shared_from_this<ServerEndpointStore> {
public:
    static constexpr const char* selectedKey = "zunora.serverEndpoint.selectedID";
    static constexpr const char* cachedEndpointsKey = "zunora.serverEndpoint.cached";
    static constexpr const char* lastSyncKey = "zunora.serverEndpoint.lastSync";
    static constexpr const char* productionID = "production-main";
    static constexpr const char* developmentBaseURL = "http://127.0.0.1:18090";
    static constexpr const char* productionBaseURL = "https://api.zunora.app";
    static constexpr const char* retiredHost = "legacy-api.zunora.app";
    static constexpr const char* remoteConfigURL = "https://api.zunora.app/.well-known/zunora/client-config.json";

    static const std::vector<ServerEndpoint>& builtInEndpoints();
    static const ServerEndpoint& builtInDefault();

    // Where the remote endpoint document comes from, and how long the network may take.
    struct Options {
        std::string remoteConfigURL = ServerEndpointStore::remoteConfigURL;
        std::chrono::milliseconds fetchTimeout{30'000};
        EndpointProbeTimeouts probeTimeouts{};
        // The TCP probe; tests put a stand-in here to see a failed row among passing ones.
        std::function<Task<bool>(std::string url, std::chrono::milliseconds deadline)> tcpProbe;
        // The address the launch's environment named: the app talks to it whatever is selected.
        std::optional<std::string> environmentBaseURL{};
    };
    // What an address named by the environment is called when no endpoint of the list has it.
    static constexpr const char* environmentEndpointName = "环境变量 ZUNO_API_BASE_URL";
    // The document and its cache are small; anything bigger is refused.
    static constexpr std::size_t remoteDocumentLimit = 256 * 1024;

    ServerEndpointStore();
    explicit ServerEndpointStore(Options options);

    Published<std::vector<ServerEndpoint>> endpoints{this};
    Published<std::string> selectedEndpointID{this};
    Published<std::string> lastRemoteSyncText{this};
    Published<std::string> remoteSyncState{this};
    Published<std::vector<EndpointDiagnosticItem>> diagnostics{this};
    Published<std::string> diagnosticState{this};

    const std::string& remoteConfigAddress() const { return options_.remoteConfigURL; }
    // The host the sync button names.
    std::string remoteConfigHost() const;

    // Fetches the remote endpoint document, merges and caches the entries that may be used, and
    // keeps the selection valid; progress and outcome in remoteSyncState. Never throws.
    Task<void> refreshRemoteConfig();
    // Probes the selected endpoint: TCP, then the three HTTP routes. Never throws.
    Task<void> runDiagnostics();

    // The selected endpoint; the first built-in one when the selection names none of the list.
    ServerEndpoint selectedEndpoint() const;
    // The endpoint the app talks to: the one the environment named for this launch (an endpoint
    // of the list with that address, else a custom one), else the selected one.
    ServerEndpoint endpointInUse() const;
    // The pure rule behind it.
    static ServerEndpoint endpointInUse(const std::vector<ServerEndpoint>& list, const ServerEndpoint& selected,
                                        const std::optional<std::string>& environmentBaseURL);
    void select(const ServerEndpoint& endpoint);

    // The API base address at start-up; never fails.
    static std::string resolvedBaseURL(const AppBundle& bundle);

    static std::vector<ServerEndpoint> loadEndpoints();
    // The cached remote endpoints that may be used: retired ones dropped, and (D45) only https
    // addresses or plain http to a loopback host, and no debug-only entry unless test hooks are on.
    static std::vector<ServerEndpoint> loadCachedEndpoints();
    static std::vector<ServerEndpoint> merge(const std::vector<ServerEndpoint>& builtIn,
                                             const std::vector<ServerEndpoint>& remote);
    static std::string defaultEndpointID(const std::vector<ServerEndpoint>& list);
    static bool isRetiredEndpoint(const ServerEndpoint& endpoint);
    // Remote entries may only name https servers, or plain http to a loopback host; debug-only
    // entries only where they are allowed (the test-hooks build).
    static bool isAllowedRemoteEndpoint(const ServerEndpoint& endpoint, bool debugEntriesAllowed = debugEntriesAllowedInBuild);
#ifdef ZUNO_TEST_HOOKS
    static constexpr bool debugEntriesAllowedInBuild = true;
#else
    static constexpr bool debugEntriesAllowedInBuild = false;
#endif

    // The sync time as shown: "MM-dd HH:mm" in local time.
    static std::string formatSyncTime(std::chrono::system_clock::time_point at);
    // An error's description cut to its first 80 user-perceived characters.
    static std::string shortError(const std::string& description);

private:
    Options options_;
};

} // namespace zuno
