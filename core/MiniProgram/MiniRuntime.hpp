#pragma once
#include <map>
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

private:
    std::map<std::string, MiniProgramManifest> manifests_;
};

} // namespace zuno
