/*
 * Takes a package from the package manager and hands its manifest to the store, together with the
 * directory and the signer's key. The manifest is decoded and compared with the requested id and
 * version before the store is touched, and the store's package path is put back if its own loading
 * throws. With test hooks, a second entry first asks a development server for the current version
 * and then goes through the same launch.
 */
#include "app/MiniProgram/MiniProgramLauncher.hpp"

#include <fstream>

#include "app/MiniProgram/MiniManifestParser.hpp"

namespace zuno {

namespace fs = std::filesystem;

namespace {

std::string readManifest(const fs::path& directory) {
    const auto file = directory / "manifest.json";
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    // A link is refused, and the size is checked before reading, so at most a 1 MiB manifest is
    // accepted. ec is tested last because file_size sets it.
    if (!fs::is_regular_file(status) || fs::file_size(file, ec) > MiniProgramLauncher::manifestLimit || ec)
        throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Package has no readable manifest.json");
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

Task<MiniPackage> MiniProgramLauncher::launch(std::shared_ptr<MiniProgramStore> store, std::string appID,
                                              std::string version, URL packageURL, URL signatureURL) {
    auto package = co_await packages_->loadPackage(appID, version, std::move(packageURL), std::move(signatureURL));
    const auto text = readManifest(package.directory);
    // The id needs no escaping here: loadPackage has already thrown for one with characters other
    // than letters, digits, ".", "-" and "_".
    const auto address = *URL::parse("zuno-mini://" + appID + "/manifest.json");
    // Decoded once here, so a manifest for another program never reaches the store.
    const auto manifest = parseMiniManifest(text, address);
    if (manifest.appID != appID || manifest.version != version)
        throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Package manifest does not match its app id and version");
    const auto earlierPath = store->packagePath;
    // Set before loading, because loadFromURL may start the container at once, and that builds the
    // scheme handler from this path.
    store->packagePath = package.directory;
    try {
        store->loadFromURL(address, text, package.publisherKey);
    } catch (...) {
        store->packagePath = earlierPath;
        throw;
    }
    co_return package;
}

#if defined(ZUNO_TEST_HOOKS)
namespace {

// Kept out of the coroutine: GCC 12 cannot hold braced lists across its suspensions.
URL developmentAddress(const URL& server, const std::string& appID, const std::string& file) {
    return server.appendingPathComponents({"mini", "packages", appID, file});
}

} // namespace

Task<MiniPackage> MiniProgramLauncher::launchFromDevelopmentServer(std::shared_ptr<MiniProgramStore> store, URL server,
                                                                   std::string appID) {
    if (!MiniPackageManager::isValidName(appID))
        throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Invalid mini-program id or version");
    // The limit of 128 bytes equals the longest name isValidName accepts. The answer must be the
    // bare version, as a trailing line break fails the check below.
    const auto current = co_await packages_->fetch(developmentAddress(server, appID, "current"), 128, "package version");
    const auto version = stringOf(current);
    if (!MiniPackageManager::isValidName(version))
        throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Invalid mini-program id or version");
    // Both addresses use the one version read above: "1.0.0" gives "1.0.0.zqk" and
    // "1.0.0.zqk.sig".
    auto package = co_await launch(std::move(store), appID, version, developmentAddress(server, appID, version + ".zqk"),
                                   developmentAddress(server, appID, version + ".zqk.sig"));
    co_return package;
}
#endif

} // namespace zuno
