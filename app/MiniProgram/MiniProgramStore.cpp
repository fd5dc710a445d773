/*
 * Takes one mini-program at a time from manifest to running container. Loading makes the manifest
 * active and compares its declared scopes with those granted earlier to the same publisher and app
 * id; then either the container starts or the state waits at PermissionRequired for the user's
 * answer. Starting builds a new proxy, handlers and bridge, and requests reaching that bridge go
 * through callBridge to the policy object, which sees the store through PolicyHost. Grants and the
 * audit trail outlast a single program, while the active manifest and publisher key select which
 * grants apply.
 */
#include "app/MiniProgram/MiniProgramStore.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/MiniProgram/MiniBridge.hpp"
#include "app/MiniProgram/MiniBridgeHandlers.hpp"
#include "app/MiniProgram/MiniManifestParser.hpp"
#include "app/MiniProgram/MiniNetworkProxy.hpp"
#include "app/MiniProgram/MiniSchemeHandler.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

using namespace mini_host_state;

MiniProgramStore::MiniProgramStore(std::shared_ptr<MiniRuntime> runtime) : runtime_(std::move(runtime)) {}

IOSMiniManifest MiniProgramStore::parseManifest(std::string_view json, const URL& manifestURL) const {
    return parseMiniManifest(json, manifestURL);
}

void MiniProgramStore::loadFromURL(const URL& url, std::string_view manifestJSON, std::string publisherKey) {
    state = LoadingManifest{};
    // Parsing may throw, so it comes before the active manifest and publisher key are replaced.
    // Those two then change together, since the grant lookup below uses both.
    auto manifest = parseManifest(manifestJSON, url);
    activeManifest = manifest;
    activePublisherKey_ = std::move(publisherKey);

    std::set<std::string> declared;
    for (const auto& p : manifest.permissions) declared.insert(p.scope);
    runtime_->install(MiniProgramManifest{manifest.appID, manifest.version, declared});

    // Moves the id to the front without a duplicate: loading c with a, b, c in the list gives c,
    // a, b. An eleventh id pushes out the one used longest ago.
    recentAppIDs.modify([&](std::vector<std::string>& recent) {
        std::erase(recent, manifest.appID);
        recent.insert(recent.begin(), manifest.appID);
        if (recent.size() > recentLimit) recent.resize(recentLimit);
    });

    // Both sets are sorted, as std::includes requires. With "profile" and "contacts.pick" granted,
    // a manifest declaring just "profile" starts at once, while one that adds "message.send" asks
    // again for its whole list. A null pointer means nothing was recorded for this publisher and
    // app.
    const auto* granted = activeGrantedScopes();
    const bool allGranted =
        granted && std::includes(granted->begin(), granted->end(), declared.begin(), declared.end());
    if (declared.empty() || allGranted) {
        startContainer();
    } else {
        state = PermissionRequired{};
    }
}

void MiniProgramStore::loadFromQRCodePayload(std::string_view scanned, std::string_view manifestJSON) {
    const auto url = URL::parse(scanned);
    // The test is on the end of the whole scanned text, so an address with a query after
    // "manifest.json" is refused. The load below passes no publisher key, which keeps its grants
    // apart from those of signed packages.
    if (!url || !scanned.ends_with("manifest.json"))
        throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "QR payload must be a manifest.json URL");
    loadFromURL(*url, manifestJSON);
}

// The result points into the published grants map, so use it at once and do not keep it across a
// change to that map.
const std::set<std::string>* MiniProgramStore::activeGrantedScopes() const {
    const auto& manifest = activeManifest.get();
    if (!manifest) return nullptr;
    const auto& grants = grantedScopesByApp.get();
    auto it = grants.find(MiniGrantKey{activePublisherKey_, manifest->appID});
    return it == grants.end() ? nullptr : &it->second;
}

void MiniProgramStore::allowInitialPermissions() {
    const auto manifest = activeManifest.get();
    if (!manifest) return;
    std::set<std::string> declared;
    for (const auto& p : manifest->permissions) declared.insert(p.scope);
    // Replaces the earlier set instead of adding to it, so scopes the manifest no longer declares
    // are dropped. The grant must be stored before the container starts, because the policy reads
    // it for page requests.
    grantedScopesByApp.modify([&](auto& grants) { grants[MiniGrantKey{activePublisherKey_, manifest->appID}] = declared; });
    audit(manifest->appID, "mini.grant", "OK");
    startContainer();
}

// Returns the error instead of throwing it. Grants are left as they are, so a refusal is not
// remembered and the next load asks again if scopes are still missing.
MiniBridgeError MiniProgramStore::denyInitialPermissions() {
    state = Closed{};
    MiniBridgeError error(MiniBridgeErrorCode::permissionDenied, "USER_DENIED_LAUNCH");
    if (const auto& manifest = activeManifest.get())
        audit(manifest->appID, "mini.grant", std::string(rawValue(error.code)));
    return error;
}

void MiniProgramStore::startContainer() {
    const auto manifest = activeManifest.get();
    if (!manifest) return;
    // Observers see BridgeConnecting while the parts are built; Running is set last, when the
    // bridge and handlers are in place.
    state = BridgeConnecting{};
    startContainerParts(*manifest);
    visibleSecurityBanner = manifest->networkMode() == MiniNetworkMode::proxy;
    state = Running{};
}

// Each start gets new parts: a proxy for this manifest's hosts, its handlers, the files of its
// package, and a bridge that reaches the store only while it lives.
void MiniProgramStore::startContainerParts(const IOSMiniManifest& manifest) {
    auto proxy = std::make_shared<MiniNetworkProxy>(manifest.allowedDomains);
    bridgeHandlers = std::make_shared<MiniBridgeHandlers>(proxy);
    // Without a package directory there are no files to serve, so the handler is null.
    schemeHandler = packagePath ? std::make_shared<MiniSchemeHandler>(*packagePath) : nullptr;
    std::weak_ptr<MiniProgramStore> weakStore = weak_from_this();
    // The answer goes back through the bridge that took the request, never a later one.
    auto self = std::make_shared<std::weak_ptr<MiniBridge>>();
    // The callback is made before the bridge it must answer through, so it holds a shared slot
    // that is filled once the bridge exists. The slot is weak because the bridge owns the
    // callback, and a strong pointer would keep both alive for good.
    auto newBridge = std::make_shared<MiniBridge>([weakStore, self](MiniBridgeRequest request) {
        // The coroutine takes its values as parameters, which are kept in its frame. Captures
        // would live in the lambda object, which may be gone when the coroutine resumes.
        spawnDetached(
            mainExecutor(),
            [](std::weak_ptr<MiniProgramStore> weakStore, std::weak_ptr<MiniBridge> weakBridge, MiniBridgeRequest request) -> Task<void> {
                // Holding the store strongly from here keeps it alive across the await. If it is
                // already gone, the request ends without an answer.
                auto store = weakStore.lock();
                if (!store) co_return;
                auto answering = store->callBridge(request.api, request.args, std::nullopt);
                MiniBridgeResponse response = co_await std::move(answering);
                // Locked after the await, since the container may have been restarted during the
                // call; if the old bridge is gone, the answer is dropped.
                if (auto bridge = weakBridge.lock()) {
                    std::optional<nlohmann::json> result;
                    // Wraps the text as a JSON string and does not parse it, so a result that is
                    // itself JSON text reaches the bridge as a string.
                    if (response.result) result = nlohmann::json(*response.result);
                    bridge->sendResponse(request.randomID, response.ok, result, response.error);
                }
            }(weakStore, *self, std::move(request)),
            "[Mini]");
    });
    *self = newBridge;
    bridge = std::move(newBridge);
    policy_.containerStarted();
}

// The task works on the policy and host members of this store, so the caller must keep the store
// alive until it finishes, as the bridge callback does.
Task<MiniBridgeResponse> MiniProgramStore::callBridge(std::string api, nlohmann::json args, std::optional<bool> allowOnce) {
    auto calling = policy_.callBridge(policyHost_, std::move(api), std::move(args), allowOnce);
    co_return co_await std::move(calling);
}

// Looks the grants up at the time of the call, so a new grant or a change of program takes effect
// at once. With no active program the answer is false.
bool MiniProgramStore::PolicyHost::isGranted(const std::string& scope) const {
    const auto* granted = store_.activeGrantedScopes();
    return granted && granted->contains(scope);
}

void MiniProgramStore::PolicyHost::audit(MiniBridgeAuditEvent event) { store_.appendAudit(std::move(event)); }

void MiniProgramStore::simulateCrash(const std::string& reason) {
    state = Crashed{"小程序已崩溃，不影响 Zunora: " + reason};
    const auto& manifest = activeManifest.get();
    // Audited before the manifest is cleared, because the reference above looks into the published
    // value and the app id is needed here.
    audit(manifest ? manifest->appID : "unknown", "runtime.crash", "BRIDGE_CRASHED");
    activeManifest = std::nullopt;
    pendingSensitiveAPI = std::nullopt;
    mainIMFlowHealthy = true;
}

void MiniProgramStore::enforceResourceLimits(int memoryMB, int cpuPercent, int sustainedSeconds) {
    // The two limits differ at the edge: 100 MB is still allowed and 101 is not, while 60 percent
    // CPU already counts once it has lasted 10 seconds. When both are exceeded, the memory code is
    // reported.
    if (memoryMB > maxMemoryMB) {
        state = VisibleError{"MEMORY_LIMIT_KILLED"};
        activeManifest = std::nullopt;
    } else if (cpuPercent >= maxCPUPercent && sustainedSeconds >= 10) {
        state = VisibleError{"CPU_LIMIT_KILLED"};
        activeManifest = std::nullopt;
    }
}

void MiniProgramStore::storageSet(const std::string& appID, const std::string& key, const std::string& value) {
    // Creates the app's namespace on its first write and overwrites an existing key.
    storageNamespaces.modify([&](auto& spaces) { spaces[appID][key] = value; });
}

// Uses find so that reading adds no entries. An unknown app and an unknown key both give nothing,
// while a stored empty text comes back as an empty string.
std::optional<std::string> MiniProgramStore::storageGet(const std::string& appID, const std::string& key) const {
    const auto& spaces = storageNamespaces.get();
    auto app = spaces.find(appID);
    if (app == spaces.end()) return std::nullopt;
    auto it = app->second.find(key);
    if (it == app->second.end()) return std::nullopt;
    return it->second;
}

void MiniProgramStore::audit(const std::string& appID, const std::string& api, const std::string& result) {
    appendAudit(MiniBridgeAuditEvent(appID, api, result));
}

void MiniProgramStore::appendAudit(MiniBridgeAuditEvent event) {
    auditEvents.modify([&](auto& events) {
        events.push_back(std::move(event));
        // Cuts from the front, where the oldest entries are: with 1001 events the range to erase
        // is just the first one.
        if (events.size() > auditLimit) events.erase(events.begin(), events.end() - static_cast<std::ptrdiff_t>(auditLimit));
    });
}

std::string MiniProgramStore::sampleManifestJSON(std::string_view appID, std::string_view domain) {
    // The inserted texts are JSON-escaped, so any id or domain still gives a valid document.
    const auto quoted = [](std::string_view s) {
        // Bytes that are not valid UTF-8 are replaced, where the default handler would throw. dump
        // also adds the surrounding quotes, so the template has none at these two places.
        return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    return "{\n"
           "  \"app_id\": " + quoted(appID) + ",\n"
           "  \"name\": \"我的笔记\",\n"
           "  \"version\": \"1.0.0\",\n"
           "  \"developer\": { \"domain\": " + quoted(domain) + " },\n"
           "  \"entry\": \"index.html\",\n"
           "  \"permissions\": [\n"
           "    { \"scope\": \"profile\", \"purpose\": \"用于显示个性化欢迎语\" },\n"
           "    { \"scope\": \"contacts.pick\", \"purpose\": \"用于您主动分享笔记给好友\" },\n"
           "    { \"scope\": \"message.send\", \"purpose\": \"用于发送您确认的小程序卡片\" }\n"
           "  ],\n"
           "  \"network\": { \"allowed_domains\": [\"api.notes.example.com\"] },\n"
           "  \"csp\": \"default-src none; script-src none; connect-src none\"\n"
           "}";
}

} // namespace zuno
