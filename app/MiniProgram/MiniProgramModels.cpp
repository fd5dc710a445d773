/*
 * Converts the mini-program enums to and from their text forms and builds the error and audit
 * values that the bridge and the store pass around.
 */
#include "app/MiniProgram/MiniProgramModels.hpp"

#include <algorithm>

#include "core/Messaging/SendDraft.hpp"

namespace zuno {

namespace {

// Indexed by the enum's numeric value, so the order must match MiniBridgeErrorCode:
// permissionDenied is 0 and userCancelled is 8. A new code needs the same position here and an
// entry in allMiniBridgeErrorCodes, or it will not convert back.
constexpr std::array<std::string_view, 9> errorCodeRaw = {
    "PERMISSION_DENIED", "PERMISSION_NOT_DECLARED", "QUOTA_EXCEEDED", "INVALID_ARG",   "TIMEOUT",
    "NETWORK_ERROR",     "NOT_AVAILABLE_IN_V1",     "BRIDGE_CRASHED", "USER_CANCELLED",
};

} // namespace

std::string_view rawValue(MiniNetworkMode mode) { return mode == MiniNetworkMode::open ? "open" : "proxy"; }

std::optional<MiniNetworkMode> miniNetworkModeFromRaw(std::string_view raw) {
    if (raw == "proxy") return MiniNetworkMode::proxy;
    if (raw == "open") return MiniNetworkMode::open;
    return std::nullopt;
}

// The scope must match exactly; a manifest with no permissions gets proxy.
MiniNetworkMode IOSMiniManifest::networkMode() const {
    const bool open = std::any_of(permissions.begin(), permissions.end(),
                                  [](const MiniPermission& p) { return p.scope == "network.open"; });
    return open ? MiniNetworkMode::open : MiniNetworkMode::proxy;
}

std::string_view rawValue(MiniBridgeErrorCode code) { return errorCodeRaw[static_cast<std::size_t>(code)]; }

// Searches through rawValue, so both directions share one table. Case matters: "timeout" gives
// nothing, "TIMEOUT" converts.
std::optional<MiniBridgeErrorCode> miniBridgeErrorCodeFromRaw(std::string_view raw) {
    for (auto code : allMiniBridgeErrorCodes)
        if (rawValue(code) == raw) return code;
    return std::nullopt;
}

// Timeouts, network errors and bridge crashes count as retryable. The value is not updated if the
// public code member is changed later.
MiniBridgeError::MiniBridgeError(MiniBridgeErrorCode code, std::string message)
    : code(code), message(std::move(message)),
      retryable(code == MiniBridgeErrorCode::timeout || code == MiniBridgeErrorCode::networkError ||
                code == MiniBridgeErrorCode::bridgeCrashed) {}

// Makes a new id for each event, which keeps two entries with equal texts apart.
MiniBridgeAuditEvent::MiniBridgeAuditEvent(std::string appID, std::string api, std::string resultCode)
    : MiniBridgeAuditEvent(SendDraft::newClientMsgID(), std::move(appID), std::move(api), std::move(resultCode)) {}

MiniBridgeAuditEvent::MiniBridgeAuditEvent(std::string id, std::string appID, std::string api, std::string resultCode)
    : id(std::move(id)), appID(std::move(appID)), api(std::move(api)), resultCode(std::move(resultCode)) {}

} // namespace zuno
