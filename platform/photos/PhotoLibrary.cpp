/*
 * Finds the user's pictures folder and writes encoded pictures into it under names built from the
 * local time. A save first checks the leading bytes, then resolves the folder, makes it if needed,
 * and creates, fills and syncs a new file; a file that could not be written whole is removed
 * again. The override is the only state kept between calls and is guarded by a mutex, while the
 * environment is read afresh on each lookup without one.
 */
#include "platform/photos/PhotoLibrary.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace zuno::photos {

namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
std::optional<fs::path> gOverride;

std::optional<fs::path> envPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return fs::path(v);
}

// The XDG_PICTURES_DIR line of the user-dirs file: "$HOME/..." or an absolute path.
std::optional<fs::path> userDirsPictures(const fs::path& home) {
    fs::path config = envPath("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    // The first line with the key decides; later ones are not looked at.
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Dropping the six characters of "$HOME/" leaves a relative path, so "$HOME/Bilder"
        // becomes Bilder under `home`.
        if (value.starts_with("$HOME/")) return home / value.substr(6);
        if (value == "$HOME") return std::nullopt;  // the home itself means "not set"
        if (fs::path(value).is_absolute()) return fs::path(value);
        return std::nullopt;
    }
    return std::nullopt;
}

const char* extensionOf(ByteView data) {
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return "jpg";
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data.size() >= 8 && std::memcmp(data.data(), png, 8) == 0) return "png";
    return nullptr;
}

// Makes each missing level from the top down, private to the user. EEXIST is no error, so levels
// that are there already, the root included, are passed over with their modes unchanged.
void makeDirectories(const fs::path& dir) {
    fs::path built;
    for (const auto& part : dir) {
        built /= part;
        if (built.empty()) continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            throw PhotoLibraryError("cannot make the pictures folder: " + std::string(std::strerror(errno)));
    }
}

std::string timestamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
    return buf;
}

} // namespace

fs::path picturesDirectory() {
    {
        // Held just for the copy, so no environment or file read happens under the lock.
        std::lock_guard lock(gMutex);
        if (gOverride) return *gOverride;
    }
    if (auto root = envPath("ZUNO_DATA_ROOT")) return *root / "Pictures";
    auto home = envPath("HOME");
    if (!home) throw PhotoLibraryError("no home folder");
    if (auto p = userDirsPictures(*home)) return *p;
    return *home / "Pictures";
}

void setPicturesDirectoryOverride(const fs::path& dir) {
    std::lock_guard lock(gMutex);
    gOverride = dir;
}

void clearPicturesDirectoryOverride() {
    std::lock_guard lock(gMutex);
    gOverride.reset();
}

fs::path saveImageToPictures(ByteView encoded) {
    const char* ext = extensionOf(encoded);
    if (!ext) throw PhotoLibraryError("not a JPEG or PNG picture");
    fs::path dir = picturesDirectory();
    makeDirectories(dir);
    const std::string stem = "Zunora_" + timestamp();
    // A second picture within the same second finds its name taken and moves on to "_1", then
    // "_2", up to "_999".
    for (int n = 0; n < 1000; ++n) {
        fs::path file = dir / (stem + (n == 0 ? "" : "_" + std::to_string(n)) + "." + ext);
        // O_EXCL makes the check for a free name and the creation one step, so two savers can't
        // both get the same file.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw PhotoLibraryError("cannot create the picture: " + std::string(std::strerror(errno)));
        }
        std::size_t done = 0;
        bool ok = true;
        while (done < encoded.size()) {
            // One write may take only part of the data, so the loop goes on from `done`; an
            // interrupted call is simply repeated.
            ssize_t w = ::write(fd, encoded.data() + done, encoded.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        if (ok && ::fsync(fd) != 0) ok = false;
        // Kept before close() and unlink() can change errno, so the message still names the failed
        // write or sync.
        int err = errno;
        if (::close(fd) != 0) ok = false;
        if (!ok) {
            ::unlink(file.c_str());
            throw PhotoLibraryError("cannot write the picture: " + std::string(std::strerror(err)));
        }
        return file;
    }
    throw PhotoLibraryError("no free file name in the pictures folder");
}

} // namespace zuno::photos
