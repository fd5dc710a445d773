#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Where decrypted chat media are kept for playing: under the private cache, per user, one
// folder per kind ("voice", "video"), a file per stored object named by the SHA-256 of its
// reference, so no reference can choose a path.
class DecryptedMediaCache {
public:
    // A user id below 1 shares the folder of no account.
    static std::filesystem::path directory(std::optional<std::int64_t> userID, const std::string& kind);
    static std::filesystem::path file(std::optional<std::int64_t> userID, const std::string& kind,
                                      const std::string& objectRef, const std::string& extension);
    // Writes through a temporary name and renames, so only a whole clip ever has the name (0600).
    static void write(const std::filesystem::path& file, ByteView plain);
    // Removes one user's decrypted media of one kind.
    static void removeAll(std::int64_t userID, const std::string& kind);
    // Removes the decrypted copy of one stored object, if there is one.
    static void remove(std::optional<std::int64_t> userID, const std::string& kind, const std::string& objectRef,
                       const std::string& extension);
    // Removes every decrypted file of one user, of every kind (sign-out).
    static void removeUser(std::int64_t userID);
    // The folder that holds all of one user's cached media.
    static std::filesystem::path userDirectory(std::optional<std::int64_t> userID);
};

} // namespace zuno
