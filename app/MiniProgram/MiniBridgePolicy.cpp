/*
 * Decides whether a mini program's call may run, then has the handlers run it. callBridge puts the
 * call through a row of gates: host state, known name, declared and granted scope, fetch target,
 * quota and consent for this one call. The first gate that fails records an audit event and
 * answers with an error. The gates run in that order, and calls are counted only after the fetch
 * gate, so moving one changes which error the page sees and what uses up quota.
 */
#include "app/MiniProgram/MiniBridgePolicy.hpp"

#include <algorithm>

#include "app/MiniProgram/MiniBridgeHandlers.hpp"
#include "platform/foundation/AsciiCase.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

using nlohmann::json;

namespace {

// A visible error still admits calls. Refusals below put the host in that state, and without this
// one refused fetch would shut the bridge for the calls after it.
bool bridgeCanReceiveCalls(const MiniHostState& state) {
    return std::holds_alternative<mini_host_state::Running>(state) || std::holds_alternative<mini_host_state::VisibleError>(state);
}

// The host the fetch would reach, as the proxy reads it; none when the address names none.
std::optional<std::string> fetchHost(const json& args) {
    // None does not refuse the call: the domain check is skipped, and a missing or unparsable
    // address is left for the fetch handler to reject.
    const auto url = args.find("url");
    if (url == args.end() || !url->is_string()) return std::nullopt;
    const auto parsed = URL::parse(url->get<std::string>());
    if (!parsed || !parsed->host) return std::nullopt;
    return *parsed->host;
}

// The whole host has to match, ignoring ASCII case. An entry for a domain does not cover its
// subdomains, and an empty list admits no host.
bool hostAllowed(const std::set<std::string>& allowedDomains, const std::string& host) {
    const std::string wanted = asciiLowercased(host);
    return std::any_of(allowedDomains.begin(), allowedDomains.end(), [&](const std::string& d) { return asciiLowercased(d) == wanted; });
}

} // namespace

// Being listed only gets a name past the first check; the handlers may still answer that it is not
// available.
const std::vector<std::string>& MiniBridgePolicy::supportedAPIs() {
    static const std::vector<std::string> names{
        "zuno.auth.requestUser", "zuno.auth.getMiniToken", "zuno.contacts.pick",     "zuno.message.send",
        "zuno.request.fetch",    "zuno.ui.showToast",      "zuno.ui.showActionSheet", "zuno.storage.get",
        "zuno.storage.set",      "zuno.media.chooseImage", "zuno.media.chooseVideo", "zuno.share.open",
    };
    return names;
}

// These need a yes for the single call on top of the granted scope.
const std::set<std::string>& MiniBridgePolicy::sensitivePerCallAPIs() {
    static const std::set<std::string> names{"zuno.contacts.pick", "zuno.media.chooseImage", "zuno.media.chooseVideo",
                                             "zuno.share.open"};
    return names;
}

// None means the call needs no permission, as with storage, toasts and fetch; fetch is held back
// by the domain list instead.
std::optional<std::string> MiniBridgePolicy::requiredScope(std::string_view api) {
    static const std::map<std::string, std::string, std::less<>> scopes{
        {"zuno.auth.requestUser", "profile"},         {"zuno.contacts.pick", "contacts.pick"},
        {"zuno.message.send", "message.send"},        {"zuno.media.chooseImage", "media.chooseImage"},
        {"zuno.media.chooseVideo", "media.chooseVideo"}, {"zuno.share.open", "share.open"},
    };
    const auto it = scopes.find(api);
    if (it == scopes.end()) return std::nullopt;
    return it->second;
}

Task<MiniBridgeResponse> MiniBridgePolicy::callBridge(Host& host, std::string api, json args, std::optional<bool> allowOnce) {
    if (!args.is_object()) args = json::object();
    // Answered without an audit event, because there is no program to name in one.
    if (!host.activeManifest())
        co_return MiniBridgeResponse{false, api, std::nullopt, MiniBridgeError(MiniBridgeErrorCode::invalidArg, "No active mini program")};
    // The program this call belongs to, also when another replaces it while the handlers work.
    const IOSMiniManifest manifest = *host.activeManifest();

    // Keeps the audit code and the code in the answer the same. It copies api, which later steps
    // still use.
    auto refuse = [&](MiniBridgeErrorCode code, std::string message) {
        host.audit(MiniBridgeAuditEvent(manifest.appID, api, std::string(rawValue(code))));
        return MiniBridgeResponse{false, api, std::nullopt, MiniBridgeError(code, std::move(message))};
    };

    if (!bridgeCanReceiveCalls(host.hostState())) co_return refuse(MiniBridgeErrorCode::bridgeCrashed, "Bridge is not running");
    const auto& supported = supportedAPIs();
    if (std::find(supported.begin(), supported.end(), api) == supported.end())
        co_return refuse(MiniBridgeErrorCode::notAvailableInV1, api + " is not available in V1");
    // The declaration is checked first, so a grant for a scope the manifest lacks does not help.
    if (const auto scope = requiredScope(api)) {
        const bool declared = std::any_of(manifest.permissions.begin(), manifest.permissions.end(),
                                          [&](const MiniPermission& p) { return p.scope == *scope; });
        if (!declared) co_return refuse(MiniBridgeErrorCode::permissionNotDeclared, "Manifest did not declare " + *scope);
        if (!host.isGranted(*scope)) co_return refuse(MiniBridgeErrorCode::permissionDenied, "User did not grant " + *scope);
    }
    if (api == "zuno.request.fetch") {
        // The address the proxy would reach decides, never a separate argument the page names.
        const auto target = fetchHost(args);
        if (target && !hostAllowed(manifest.allowedDomains, *target)) {
            // Set before the refusal is returned, so the host shows the error as well as the page
            // receiving it.
            host.setHostState(mini_host_state::VisibleError{"DOMAIN_NOT_ALLOWED"});
            co_return refuse(MiniBridgeErrorCode::permissionDenied, "Domain is not whitelisted");
        }
        // The page may reach no network of its own; the proxy stays for a policy that allows it.
        if (host.cspPolicy().find("connect-src none") != std::string_view::npos) {
            host.setHostState(mini_host_state::VisibleError{"CSP_BLOCKED"});
            co_return refuse(MiniBridgeErrorCode::permissionDenied, "CSP blocks raw network access");
        }
    }
    // Counted per API name, and only for calls that passed the gates above. The call that brings
    // the count to messageSendQuota still goes through; the next one is refused.
    const int count = ++callCounts_[api];
    if (api == "zuno.message.send" && count > messageSendQuota) {
        host.setHostState(mini_host_state::VisibleError{"QUOTA_EXCEEDED"});
        co_return refuse(MiniBridgeErrorCode::quotaExceeded, "API quota exceeded");
    }
    if (sensitivePerCallAPIs().contains(api)) {
        // The pending name tells the host which call wants consent. It is cleared when allowOnce
        // is true and stays set on refusal; a missing allowOnce counts as no.
        host.setPendingSensitiveAPI(api);
        if (allowOnce.value_or(false)) host.setPendingSensitiveAPI(std::nullopt);
        else co_return refuse(MiniBridgeErrorCode::userCancelled, "User cancelled per-call authorization");
    }

    const auto handlers = host.bridgeHandlers();
    // Without handlers an admitted call does no work and is answered with the text "OK".
    if (!handlers) {
        host.audit(MiniBridgeAuditEvent(manifest.appID, api, "OK"));
        co_return MiniBridgeResponse{true, api, std::string("OK"), std::nullopt};
    }
    // api is copied because the audit and the answer need it afterwards; args is not used again
    // and is moved.
    MiniHandlerOutcome outcome = co_await handlers->handle(api, std::move(args), manifest.appID);
    // `host` is the store, which outlives its calls; the audit names the program the call began with.
    std::string resultCode = outcome.ok ? "OK" : outcome.error ? std::string(rawValue(outcome.error->code)) : "ERROR";
    host.audit(MiniBridgeAuditEvent(manifest.appID, api, std::move(resultCode)));
    std::optional<std::string> result;
    // A text result goes out as it is, without JSON quotes; anything else is written as JSON.
    // Bytes that are not UTF-8 are replaced, since the default setting would throw after the work
    // is done and audited.
    if (outcome.result) result = outcome.result->is_string() ? outcome.result->get<std::string>() : outcome.result->dump(-1, ' ', false, json::error_handler_t::replace);
    co_return MiniBridgeResponse{outcome.ok, api, std::move(result), std::move(outcome.error)};
}

} // namespace zuno
