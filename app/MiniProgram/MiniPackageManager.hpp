#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/MiniProgram/MiniPublisherKeys.hpp"
#include "app/MiniProgram/ZipReader.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

struct MiniPackageOptions {
    // Base64 raw Ed25519 keys; a package runs only when one of them signed it.
    std::vector<std::string> trustedKeys = pinnedMiniPublisherKeys();
    // Plain http is accepted for loopback hosts only, and only when this is set (tests and the
    // development server).
#if defined(ZUNO_TEST_HOOKS)
    bool allowLoopbackHttp = true;
#else
    bool allowLoopbackHttp = false;
#endif
    std::size_t maxPackageBytes = 32u << 20;
    std::chrono::milliseconds timeout{60'000};
    ZipReader::Limits unpackLimits = {};
};

// An unpacked, verified package: its directory and the key of the publisher who signed it.
struct MiniPackage {
    std::filesystem::path directory;
    std::string publisherKey;
    bool operator==(const MiniPackage&) const = default;
};

// Keeps unpacked mini-program packages on disk, one directory per app id and version. A
// package is fetched with its detached signature, checked against the trusted keys before
// anything is unpacked, and moved into the cache only when whole; a failed load leaves nothing.
class MiniPackageManager {
public:
    // Without a root the cache lives in the app data root's "MiniPrograms". Nothing is created
    // until a load.
    explicit MiniPackageManager(std::optional<std::filesystem::path> cacheRoot = std::nullopt,
                                MiniPackageOptions options = {});

    const std::filesystem::path& cacheRoot() const { return cacheRoot_; }

    // Ids and versions become path names, so they must be 1 to 128 letters, digits, ".", "-" or
    // "_", not start with "." and hold no "..".
    static bool isValidName(std::string_view name);

    // cacheRoot / appID / version. Throws MiniBridgeError(invalidArg) for a name that is not valid.
    std::filesystem::path cachePath(const std::string& appID, const std::string& version) const;
    // The cached package, when its directory is there and a key still trusted signed it.
    std::optional<MiniPackage> cached(const std::string& appID, const std::string& version) const;
    bool isCached(const std::string& appID, const std::string& version) const {
        return cached(appID, version).has_value();
    }

    // The cached package, or: fetch the package (one GET that must answer 200) and its
    // signature (Base64 text), verify, unpack, cache. Errors: MiniBridgeError (invalidArg for
    // names, addresses and archives; networkError for a status other than 200; permissionDenied
    // for a signature no trusted key made), NetError for the transfer, filesystem errors.
    Task<MiniPackage> loadPackage(std::string appID, std::string version, URL packageURL, URL signatureURL);

    static bool verifySignature(ByteView data, std::string_view signatureBase64, std::string_view publicKeyBase64);

    // One GET under the same rules as packages (HTTPS, or loopback http when allowed; status 200;
    // at most `limit` bytes). `what` names the item in the error text.
    Task<Bytes> fetch(const URL& url, std::size_t limit, const char* what) const;

private:
    std::filesystem::path publisherRecord(const std::string& appID, const std::string& version) const;

    std::filesystem::path cacheRoot_;
    MiniPackageOptions options_;
};

} // namespace zuno
