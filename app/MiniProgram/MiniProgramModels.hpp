#pragma once
#include <array>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/URL.hpp"

namespace zuno {

// One permission a manifest declares. Lists identify it by its scope.
struct MiniPermission {
    std::string scope;
    std::string purpose;

    const std::string& id() const { return scope; }
    bool operator==(const MiniPermission&) const = default;
};

// How the page may reach the network: `proxy` keeps it to the bridge's allow-listed fetch,
// `open` (the manifest declared "network.open") also lets the page navigate out.
enum class MiniNetworkMode { proxy, open };
std::string_view rawValue(MiniNetworkMode mode);
std::optional<MiniNetworkMode> miniNetworkModeFromRaw(std::string_view raw);

// The host's record of one mini-program, as its manifest describes it.
struct IOSMiniManifest {
    std::string appID;
    std::string name;
    std::string version;
    std::string developerDomain;
    std::string entry;
    URL manifestURL;
    std::vector<MiniPermission> permissions;
    std::set<std::string> allowedDomains;
    std::string csp;

    // `open` exactly when some permission's scope is "network.open".
    MiniNetworkMode networkMode() const;
    bool operator==(const IOSMiniManifest&) const = default;
};

// The hosted program's life-cycle state as the store publishes it.
namespace mini_host_state {
struct Idle { bool operator==(const Idle&) const = default; };
struct LoadingManifest { bool operator==(const LoadingManifest&) const = default; };
struct PermissionRequired { bool operator==(const PermissionRequired&) const = default; };
struct BridgeConnecting { bool operator==(const BridgeConnecting&) const = default; };
struct Running { bool operator==(const Running&) const = default; };
struct VisibleError {
    std::string code;
    bool operator==(const VisibleError&) const = default;
};
struct Crashed {
    std::string message;
    bool operator==(const Crashed&) const = default;
};
struct Closed { bool operator==(const Closed&) const = default; };
} // namespace mini_host_state

using MiniHostState = std::variant<mini_host_state::Idle, mini_host_state::LoadingManifest,
                                   mini_host_state::PermissionRequired, mini_host_state::BridgeConnecting,
                                   mini_host_state::Running, mini_host_state::VisibleError,
                                   mini_host_state::Crashed, mini_host_state::Closed>;

enum class MiniBridgeErrorCode {
    permissionDenied,
    permissionNotDeclared,
    quotaExceeded,
    invalidArg,
    timeout,
    networkError,
    notAvailableInV1,
    bridgeCrashed,
    userCancelled,
};
inline constexpr std::array<MiniBridgeErrorCode, 9> allMiniBridgeErrorCodes = {
    MiniBridgeErrorCode::permissionDenied, MiniBridgeErrorCode::permissionNotDeclared,
    MiniBridgeErrorCode::quotaExceeded,    MiniBridgeErrorCode::invalidArg,
    MiniBridgeErrorCode::timeout,          MiniBridgeErrorCode::networkError,
    MiniBridgeErrorCode::notAvailableInV1, MiniBridgeErrorCode::bridgeCrashed,
    MiniBridgeErrorCode::userCancelled,
};
// The wire and audit form ("PERMISSION_DENIED", ...).
std::string_view rawValue(MiniBridgeErrorCode code);
// Only an exact raw value converts.
std::optional<MiniBridgeErrorCode> miniBridgeErrorCodeFromRaw(std::string_view raw);

// What the bridge, its handlers, the proxy and the package cache throw. `retryable` is fixed
// from the code when the error is made.
class MiniBridgeError : public std::exception {
public:
    MiniBridgeError(MiniBridgeErrorCode code, std::string message);

    MiniBridgeErrorCode code;
    std::string message;
    bool retryable;

    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const MiniBridgeError& other) const {
        return code == other.code && message == other.message && retryable == other.retryable;
    }
};

// The outcome of one bridge call.
struct MiniBridgeResponse {
    bool ok = false;
    std::string api;
    std::optional<std::string> result;
    std::optional<MiniBridgeError> error;

    bool operator==(const MiniBridgeResponse&) const = default;
};

// One entry of the store's audit trail. Entries made from the same texts differ by their id.
struct MiniBridgeAuditEvent {
    MiniBridgeAuditEvent(std::string appID, std::string api, std::string resultCode);
    MiniBridgeAuditEvent(std::string id, std::string appID, std::string api, std::string resultCode);

    std::string id; // a UUID in text form
    std::string appID;
    std::string api;
    std::string resultCode;

    bool operator==(const MiniBridgeAuditEvent&) const = default;
};

} // namespace zuno
