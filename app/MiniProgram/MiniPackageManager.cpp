/*
 * Downloads signed packages, verifies them and keeps them unpacked on disk, so that a later load
 * of the same id and version needs no network. A cache entry has two halves, the unpacked
 * directory and a small record beside it holding the signer's key, and it counts only when both
 * are there and the key is among the trusted ones. A load therefore runs in a fixed order: look in
 * the cache, clear what is left of an entry, download package and signature, verify, unpack, and
 * write the record last.
 */
#include "app/MiniProgram/MiniPackageManager.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/MiniProgram/MiniPackageSignature.hpp"
#include "app/MiniProgram/MiniProgramModels.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/net/Endpoint.hpp"
#include "platform/net/HttpClient.hpp"

namespace zuno {

namespace fs = std::filesystem;

namespace {

// A Base64 Ed25519 signature is 88 characters; anything much longer is not one.
constexpr std::size_t signatureLimit = 1024;

// Asks for one byte past the limit to tell a full file from an oversized one: 1024 bytes come back
// as text, while a longer file fills all 1025 and gives nothing. symlink_status does not follow
// links, so a link in the record's place is refused as well.
std::optional<std::string> readSmallFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    text.resize(signatureLimit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > signatureLimit) return std::nullopt;
    return text;
}

} // namespace

MiniPackageManager::MiniPackageManager(std::optional<fs::path> cacheRoot, MiniPackageOptions options)
    : cacheRoot_(cacheRoot ? *cacheRoot : paths::dataRoot() / "MiniPrograms"), options_(std::move(options)) {}

bool MiniPackageManager::isValidName(std::string_view name) {
    // With no separator and no ".." a name stays one step below its parent directory: "1.0.0"
    // passes, while "a/b", ".tmp" and "1..0" fail.
    if (name.empty() || name.size() > 128 || name.front() == '.' || name.find("..") != std::string_view::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

fs::path MiniPackageManager::cachePath(const std::string& appID, const std::string& version) const {
    if (!isValidName(appID) || !isValidName(version))
        throw MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Invalid mini-program id or version");
    return cacheRoot_ / appID / version;
}

// Beside the version directories; "+" cannot occur in a version, so no version's name is taken.
fs::path MiniPackageManager::publisherRecord(const std::string& appID, const std::string& version) const {
    return cachePath(appID, version).parent_path() / (version + "+publisher");
}

std::optional<MiniPackage> MiniPackageManager::cached(const std::string& appID, const std::string& version) const {
    if (!isValidName(appID) || !isValidName(version)) return std::nullopt;
    const auto dir = cachePath(appID, version);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return std::nullopt;
    // The stored key is compared with the current trusted keys on each call, so taking a key out
    // of the options turns the packages it signed into cache misses.
    const auto key = readSmallFile(publisherRecord(appID, version));
    if (!key || std::find(options_.trustedKeys.begin(), options_.trustedKeys.end(), *key) == options_.trustedKeys.end())
        return std::nullopt;
    return MiniPackage{dir, *key};
}

bool MiniPackageManager::verifySignature(ByteView data, std::string_view signatureBase64,
                                         std::string_view publicKeyBase64) {
    return verifyMiniPackageSignature(data, signatureBase64, publicKeyBase64);
}

Task<Bytes> MiniPackageManager::fetch(const URL& url, std::size_t limit, const char* what) const {
    const auto text = url.string();
    const auto refuse = [] { return MiniBridgeError(MiniBridgeErrorCode::invalidArg, "Package addresses must use HTTPS"); };
    // Other schemes are turned away before the endpoint is parsed. Plain http then passes only
    // with the option set and a loopback host.
    if (url.scheme != "https" && url.scheme != "http") throw refuse();
    const auto endpoint = Endpoint::parse(text);
    if (!endpoint.tls && !(options_.allowLoopbackHttp && endpoint.isLoopback())) throw refuse();
    HttpRequest request;
    request.url = text;
    const HttpOptions httpOptions{.timeout = options_.timeout, .bodyLimit = limit};
    auto response = co_await performHttp(std::move(request), httpOptions);
    if (response.status != 200)
        throw MiniBridgeError(MiniBridgeErrorCode::networkError,
                              std::string("Failed to download ") + what + ": HTTP " + std::to_string(response.status));
    co_return std::move(response.body);
}

Task<MiniPackage> MiniPackageManager::loadPackage(std::string appID, std::string version, URL packageURL,
                                                  URL signatureURL) {
    // Throws for a bad name before anything is removed from disk or requested.
    const auto destination = cachePath(appID, version);
    if (auto hit = cached(appID, version)) co_return *hit;

    // A directory without a trusted record is a load that did not finish, or a key no longer
    // trusted: it is unpacked again from a verified package.
    std::error_code ec;
    fs::remove_all(destination, ec);
    fs::remove(publisherRecord(appID, version), ec);

    const auto package = co_await fetch(packageURL, options_.maxPackageBytes, "package");
    const auto signature = co_await fetch(signatureURL, signatureLimit, "package signature");
    // The signature covers the downloaded bytes as they came, so it is checked before the archive
    // is read. It does not tell which id or version they were requested as;
    // MiniProgramLauncher::launch compares the manifest for that.
    const auto signer = miniPackageSigner(package, stringOf(signature), options_.trustedKeys);
    if (!signer)
        throw MiniBridgeError(MiniBridgeErrorCode::permissionDenied,
                              "Package signature is not from a trusted publisher");

    // Unpacking comes before the record because the record marks the entry as complete: if the
    // process stops in between, cached() finds no key and the next load starts afresh.
    ZipReader::extract(package, destination, options_.unpackLimits);
    try {
        paths::writeFileAtomically(publisherRecord(appID, version), *signer);
    } catch (...) {
        // The error_code form does not throw on a filesystem error, so the caller gets the error
        // from writing the record.
        fs::remove_all(destination, ec);
        throw;
    }
    co_return MiniPackage{destination, *signer};
}

} // namespace zuno
