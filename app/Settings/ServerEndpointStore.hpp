#pragma once
#include <string>
#include <vector>

#include "app/App/AppBundle.hpp"
#include "app/Settings/ServerEndpoint.hpp"
#include "platform/foundation/Published.hpp"

namespace zuno {

// Which server the app talks to: the built-in endpoints merged with the cached remote list, the
// selection kept in user defaults, and the default rule. A store belongs to one screen and lives
// on the main thread; the start-up resolver needs no store.
class ServerEndpointStore : public ObservableObject {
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

    ServerEndpointStore();

    Published<std::vector<ServerEndpoint>> endpoints{this};
    Published<std::string> selectedEndpointID{this};
    Published<std::string> lastRemoteSyncText{this};
    Published<std::string> remoteSyncState{this};
    Published<std::string> diagnosticState{this};

    // The selected endpoint; the first built-in one when the selection names none of the list.
    ServerEndpoint selectedEndpoint() const;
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
    static bool isAllowedRemoteEndpoint(const ServerEndpoint& endpoint);
};

} // namespace zuno
