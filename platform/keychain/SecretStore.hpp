#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Secret items kept per (service, account) in files of a private directory: the directory is
// 0700, each item a 0600 file replaced atomically (temporary file, fsync, rename), so a reader
// sees the old value or the new one and never a torn write. Safe to use from any thread.
// Nothing here logs or reports the values.
class SecretStore {
public:
    explicit SecretStore(std::filesystem::path directory);

    // The store in the app's data root ("keychain").
    static SecretStore standard();

    // Creates or replaces the item. Returns false when it could not be written.
    bool set(std::string_view service, std::string_view account, ByteView value) const;
    // The stored value, or nothing when absent or unreadable.
    std::optional<Bytes> get(std::string_view service, std::string_view account) const;
    // Removes the item; true when it is gone afterwards.
    bool remove(std::string_view service, std::string_view account) const;

    const std::filesystem::path& directory() const { return directory_; }
    // The file that holds an item (names are hex, so no outside text shapes the path).
    std::filesystem::path itemPath(std::string_view service, std::string_view account) const;

private:
    std::filesystem::path directory_;
};

} // namespace zuno
