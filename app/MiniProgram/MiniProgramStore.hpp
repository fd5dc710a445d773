#pragma once
#include <compare>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/MiniProgram/MiniBridgePolicy.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "core/MiniProgram/MiniRuntime.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

class MiniBridge;
class MiniBridgeHandlers;
class MiniSchemeHandler;

// Grants belong to a program as one publisher signed it: another publisher's package with the
// same app id starts without them. Programs loaded from a bare manifest text have an empty key.
struct MiniGrantKey {
    std::string publisherKey;
    std::string appID;
    auto operator<=>(const MiniGrantKey&) const = default;
};

// The host of one mini-program at a time: loads its manifest, asks for its scopes, starts the
// native side of its container and keeps the audit trail. Main executor only.
class MiniProgramStore final : public ObservableObject, public std::enable_shared_from_this<MiniProgramStore> {
public:
    static constexpr const char* renderEngine = "ZunoWebView";
    static constexpr const char* jsEngine = "Browser JavaScript";
    static constexpr const char* cspPolicy = "default-src none; script-src none; connect-src none";
    static constexpr int maxMemoryMB = 100;
    static constexpr int maxCPUPercent = 60;
    static constexpr int singleInstanceLimit = 1;
    static constexpr std::size_t recentLimit = 10;
    // The audit trail keeps the newest entries only, so a busy program cannot grow it without end.
    static constexpr std::size_t auditLimit = 1000;

    explicit MiniProgramStore(std::shared_ptr<MiniRuntime> runtime = std::make_shared<MiniRuntime>());

    Published<MiniHostState> state{this, mini_host_state::Idle{}};
    Published<std::optional<IOSMiniManifest>> activeManifest{this};
    Published<std::map<MiniGrantKey, std::set<std::string>>> grantedScopesByApp{this};
    Published<std::optional<std::string>> pendingSensitiveAPI{this};
    Published<std::vector<MiniBridgeAuditEvent>> auditEvents{this};
    Published<std::vector<std::string>> recentAppIDs{this};
    Published<bool> visibleSecurityBanner{this, false};
    Published<bool> mainIMFlowHealthy{this, true};
    Published<std::map<std::string, std::map<std::string, std::string>>> storageNamespaces{this};

    std::shared_ptr<MiniBridgeHandlers> bridgeHandlers;
    std::shared_ptr<MiniBridge> bridge;
    std::shared_ptr<MiniSchemeHandler> schemeHandler;
    // The unpacked package of the program; set by the code that installs packages.
    std::optional<std::filesystem::path> packagePath;

    // Parses `manifestJSON` (nothing is fetched from `url`, which becomes its address) and makes
    // it the active program, signed by `publisherKey` (empty for a bare manifest). Throws the
    // decoder's ManifestDecodingError; the state then stays `loadingManifest` and the earlier
    // program stays active.
    void loadFromURL(const URL& url, std::string_view manifestJSON, std::string publisherKey = {});
    // A scanned address ending in "manifest.json"; anything else throws MiniBridgeError(invalidArg).
    void loadFromQRCodePayload(std::string_view scanned, std::string_view manifestJSON);
    void allowInitialPermissions();
    MiniBridgeError denyInitialPermissions();
    void simulateCrash(const std::string& reason);
    void enforceResourceLimits(int memoryMB, int cpuPercent, int sustainedSeconds);
    void storageSet(const std::string& appID, const std::string& key, const std::string& value);
    std::optional<std::string> storageGet(const std::string& appID, const std::string& key) const;

    static std::string sampleManifestJSON(std::string_view appID, std::string_view domain);

    // Who signed the active program, and what its user granted it (none when nothing was).
    const std::string& activePublisherKey() const { return activePublisherKey_; }
    const std::set<std::string>* activeGrantedScopes() const;
    MiniRuntime& runtime() { return *runtime_; }

    // Runs one page request through the policy chain and, when it passes, its handler.
    Task<MiniBridgeResponse> callBridge(std::string api, nlohmann::json args, std::optional<bool> allowOnce);
    const std::map<std::string, int>& callCounts() const { return policy_.callCounts(); }

private:
    IOSMiniManifest parseManifest(std::string_view json, const URL& manifestURL) const;
    void startContainer();
    void audit(const std::string& appID, const std::string& api, const std::string& result);
    void appendAudit(MiniBridgeAuditEvent event);

    // What the policy chain sees of this store.
    class PolicyHost final : public MiniBridgePolicy::Host {
    public:
        explicit PolicyHost(MiniProgramStore& store) : store_(store) {}
        const std::optional<IOSMiniManifest>& activeManifest() const override { return store_.activeManifest.get(); }
        const MiniHostState& hostState() const override { return store_.state.get(); }
        void setHostState(MiniHostState state) override { store_.state = std::move(state); }
        bool isGranted(const std::string& scope) const override;
        void audit(MiniBridgeAuditEvent event) override;
        std::shared_ptr<MiniBridgeHandlers> bridgeHandlers() const override { return store_.bridgeHandlers; }
        std::string_view cspPolicy() const override { return MiniProgramStore::cspPolicy; }
        void setPendingSensitiveAPI(std::optional<std::string> api) override { store_.pendingSensitiveAPI = std::move(api); }

    private:
        MiniProgramStore& store_;
    };

    void startContainerParts(const IOSMiniManifest& manifest);

    std::shared_ptr<MiniRuntime> runtime_;
    std::string activePublisherKey_;
    MiniBridgePolicy policy_;
    PolicyHost policyHost_{*this};
};

} // namespace zuno
