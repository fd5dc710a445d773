#pragma once
#include <memory>
#include <string>

#include "app/MiniProgram/MiniPackageManager.hpp"
#include "app/MiniProgram/MiniProgramStore.hpp"

namespace zuno {

// Opens a signed package in a store: fetch, verify and unpack it (or take it from the cache),
// point the store at its directory, then load the package's own manifest.json, which must name
// the same app id and version. On any failure the store is left as it was.
class MiniProgramLauncher {
public:
    static constexpr std::size_t manifestLimit = 1u << 20;

    explicit MiniProgramLauncher(std::shared_ptr<MiniPackageManager> packages) : packages_(std::move(packages)) {}

    Task<MiniPackage> launch(std::shared_ptr<MiniProgramStore> store, std::string appID, std::string version,
                             URL packageURL, URL signatureURL);

#if defined(ZUNO_TEST_HOOKS)
    // The development server's package of `appID` in the version it currently serves
    // ("<server>/mini/packages/<app id>/current").
    Task<MiniPackage> launchFromDevelopmentServer(std::shared_ptr<MiniProgramStore> store, URL server, std::string appID);
#endif

private:
    std::shared_ptr<MiniPackageManager> packages_;
};

} // namespace zuno
