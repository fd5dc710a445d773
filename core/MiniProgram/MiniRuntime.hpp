#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>

namespace zuno {

// One installed mini-program as the core registry keeps it.
struct MiniProgramManifest {
    std::string appID;
    std::string version;
    std::set<std::string> permissions;

    bool operator==(const MiniProgramManifest&) const = default;
};

// Registry of installed mini-program manifests by app id; starts empty.
class MiniRuntime {
public:
    std::size_t manifestCount() const noexcept { return manifests_.size(); }

    // Replaces any manifest with the same app id.
    void install(MiniProgramManifest manifest) {
        auto id = manifest.appID;
        manifests_[id] = std::move(manifest);
    }

    // Unknown apps never open; a permission must be declared exactly as asked.
    bool canOpen(const std::string& appID, const std::optional<std::string>& requiring = std::nullopt) const {
        auto it = manifests_.find(appID);
        if (it == manifests_.end()) return false;
        if (!requiring) return true;
        return it->second.permissions.contains(*requiring);
    }

private:
    std::map<std::string, MiniProgramManifest> manifests_;
};

} // namespace zuno
