/*
 * Maps a user, a media kind and an object reference to one cache file, and writes or deletes at
 * that place. Each path is derived afresh from its arguments, so writing and removing agree only
 * when they get the same user, kind, reference and extension.
 */
#include "app/Conversation/Bubbles/DecryptedMediaCache.hpp"

#include <string_view>
#include <system_error>

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace fs = std::filesystem;

fs::path DecryptedMediaCache::userDirectory(std::optional<std::int64_t> userID) {
    std::int64_t id = userID.value_or(0);
    // No user, 0 and -5 all lead to "users/0", while 42 leads to "users/42".
    return paths::cacheRoot() / "users" / std::to_string(id < 1 ? 0 : id);
}

fs::path DecryptedMediaCache::directory(std::optional<std::int64_t> userID, const std::string& kind) {
    return userDirectory(userID) / kind;
}

fs::path DecryptedMediaCache::file(std::optional<std::int64_t> userID, const std::string& kind, const std::string& objectRef,
                                   const std::string& extension) {
    auto digest = crypto::sha256(ByteView(reinterpret_cast<const std::uint8_t*>(objectRef.data()), objectRef.size()));
    return directory(userID, kind) / (toHex(digest) + "." + extension);
}

void DecryptedMediaCache::write(const fs::path& file, ByteView plain) {
    paths::writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

void DecryptedMediaCache::removeAll(std::int64_t userID, const std::string& kind) {
    // With an error code the removal does not throw on filesystem errors. The code is dropped, so
    // a missing folder and a failed deletion look the same to the caller.
    std::error_code ec;
    fs::remove_all(directory(userID, kind), ec);
}

void DecryptedMediaCache::remove(std::optional<std::int64_t> userID, const std::string& kind, const std::string& objectRef,
                                 const std::string& extension) {
    std::error_code ec;
    fs::remove(file(userID, kind, objectRef, extension), ec);
}

void DecryptedMediaCache::removeUser(std::int64_t userID) {
    std::error_code ec;
    fs::remove_all(userDirectory(userID), ec);
}

} // namespace zuno
