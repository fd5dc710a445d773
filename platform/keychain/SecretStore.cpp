/*
 * Stores each secret in a file of its own, whose name is derived from service and account. The
 * object holds only the directory, so two stores on the same directory see the same items.
 * Failures come back as false or an empty optional from set, get and remove.
 */
#include "platform/keychain/SecretStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/foundation/Paths.hpp"

namespace zuno {

namespace fs = std::filesystem;

SecretStore::SecretStore(fs::path directory) : directory_(std::move(directory)) {}

SecretStore SecretStore::standard() { return SecretStore(paths::dataRoot() / "keychain"); }

// "-" is no hex digit, so different pairs get different names: "ab", "c" gives "6162-63.item" and
// "a", "bc" gives "61-6263.item".
fs::path SecretStore::itemPath(std::string_view service, std::string_view account) const {
    // Hex keeps any service or account text (separators, "..", NUL) out of the path's shape.
    return directory_ / (toHex(bytesOf(service)) + "-" + toHex(bytesOf(account)) + ".item");
}

bool SecretStore::set(std::string_view service, std::string_view account, ByteView value) const {
    try {
        paths::ensurePrivateDirectory(directory_);
        paths::writeFileAtomically(itemPath(service, account),
                                   std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
        // Make the rename itself durable.
        int dfd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The item is already replaced by now, so a directory that cannot be opened does not turn
        // the result into false.
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Bytes> SecretStore::get(std::string_view service, std::string_view account) const {
    const fs::path file = itemPath(service, account);
    // With O_NOFOLLOW a symbolic link under the item's name fails to open and reads as absent.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Checks the open descriptor rather than the path, so the file checked is the file read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    Bytes out;
    // The size only reserves room; the loop reads until the end of the file.
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[4096];
    for (;;) {
        auto n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            // A signal came before any byte was read: try again.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

bool SecretStore::remove(std::string_view service, std::string_view account) const {
    const fs::path file = itemPath(service, account);
    if (::unlink(file.c_str()) == 0) return true;
    // An item that was never there counts as removed.
    return errno == ENOENT;
}

} // namespace zuno
