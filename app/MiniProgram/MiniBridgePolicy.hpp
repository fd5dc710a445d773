#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

class MiniBridgeHandlers;

// The fixed chain every page request passes before it may run: active program, running bridge,
// known API, declared and granted scope, fetch host, the host's content policy, quota, per-call
// confirmation; then the handlers. Every outcome is one response and, once a program is known, one audit entry.
class MiniBridgePolicy {
public:
    // What the store lends the policy for one call.
    class Host {
    public:
        virtual const std::optional<IOSMiniManifest>& activeManifest() const = 0;
        virtual const MiniHostState& hostState() const = 0;
        virtual void setHostState(MiniHostState state) = 0;
        // Whether the user granted `scope` to the active program (its publisher and app id).
        virtual bool isGranted(const std::string& scope) const = 0;
        virtual void audit(MiniBridgeAuditEvent event) = 0;
        virtual std::shared_ptr<MiniBridgeHandlers> bridgeHandlers() const = 0;
        // The host's own content policy; with "connect-src none" in it no fetch goes out.
        virtual std::string_view cspPolicy() const = 0;
        // The last sensitive call that waited for the user's confirmation, as the host publishes it.
        virtual void setPendingSensitiveAPI(std::optional<std::string> api) = 0;

    protected:
        ~Host() = default;
    };

    static constexpr int messageSendQuota = 10;

    static const std::vector<std::string>& supportedAPIs();
    static const std::set<std::string>& sensitivePerCallAPIs();
    static std::optional<std::string> requiredScope(std::string_view api);

    // Counted per API name for the running container; a container start clears them.
    const std::map<std::string, int>& callCounts() const { return callCounts_; }
    void containerStarted() { callCounts_.clear(); }

    // Never throws. `host` must outlive the call.
    Task<MiniBridgeResponse> callBridge(Host& host, std::string api, nlohmann::json args, std::optional<bool> allowOnce);

private:
    std::map<std::string, int> callCounts_;
};

} // namespace zuno
