/*
 * Locates the app's directories, creates them on demand and writes files only their owner can
 * read. A root comes from the override, then ZUNO_DATA_ROOT, then the XDG variable, then a folder
 * under HOME; it is resolved anew on each call, so a changed override applies from the next one.
 * The override is shared state behind a mutex. Failed system calls become std::system_error built
 * from errno, which is why cleanup code saves errno and restores it before throwing.
 */
#include "platform/foundation/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zuno::paths {

namespace fs = std::filesystem;

namespace {
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<fs::path>& overrideSlot() {
    static std::optional<fs::path> p;
    return p;
}

std::optional<fs::path> configuredRoot() {
    {
        std::lock_guard lock(overrideMutex());
        if (overrideSlot()) return overrideSlot();
    }
    // An empty variable counts as unset.
    if (const char* env = std::getenv("ZUNO_DATA_ROOT"); env && *env) return fs::path(env);
    return std::nullopt;
}

fs::path home() {
    const char* h = std::getenv("HOME");
    if (!h || !*h) throw std::runtime_error("HOME is not set");
    return fs::path(h);
}

fs::path xdg(const char* var, const char* fallback) {
    // A relative value is ignored, as the XDG specification asks, and the fallback under HOME
    // applies.
    if (const char* v = std::getenv(var); v && *v && fs::path(v).is_absolute()) return fs::path(v);
    return home() / fallback;
}

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes all of `size` bytes, across short writes and interruptions; false with errno on failure.
bool writeAll(int fd, const char* p, std::size_t size) {
    while (size > 0) {
        const auto n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write is no failure: with 10 bytes asked and 4 taken, the loop goes on with the
        // last 6.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

void setRootOverride(const fs::path& root) {
    std::lock_guard lock(overrideMutex());
    overrideSlot() = root;
}

void clearRootOverride() {
    std::lock_guard lock(overrideMutex());
    overrideSlot().reset();
}

void ensurePrivateDirectory(const fs::path& dir) {
    fs::path built;
    // Grows the path part by part: /a/b is tried as /, /a and /a/b. Parents that exist keep their
    // mode.
    for (const auto& part : dir) {
        built /= part;
        if (built.empty() || fs::exists(built)) continue;
        // EEXIST is accepted because another process may create the directory between the check
        // and mkdir.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("mkdir " + built.string());
    }
    // Applies to a directory that already existed too, so pass only directories the app owns.
    if (::chmod(dir.c_str(), 0700) != 0) throwErrno("chmod " + dir.string());
}

fs::path dataRoot() {
    fs::path p = configuredRoot() ? *configuredRoot() / "data" : xdg("XDG_DATA_HOME", ".local/share") / "zunora";
    ensurePrivateDirectory(p);
    return p;
}

fs::path cacheRoot() {
    fs::path p = configuredRoot() ? *configuredRoot() / "cache" : xdg("XDG_CACHE_HOME", ".cache") / "zunora";
    ensurePrivateDirectory(p);
    return p;
}

fs::path makeTempDirectory() {
    auto base = cacheRoot() / "tmp";
    ensurePrivateDirectory(base);
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    std::string pattern = (base / "XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throwErrno("mkdtemp");
    return fs::path(pattern);
}

void writeFileAtomically(const fs::path& file, std::string_view contents) {
    ensurePrivateDirectory(file.parent_path());
    // The temporary sits beside the target because rename cannot move a file across filesystems.
    std::string tmp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) throwErrno("mkstemp");
    ::fchmod(fd, 0600);
    if (!writeAll(fd, contents.data(), contents.size())) {
        int e = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = e;
        throwErrno("write " + file.string());
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        throwErrno("fsync " + file.string());
    }
    // Reached only after fsync and close succeeded, so the target name switches from the old
    // contents to the complete new ones.
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        errno = e;
        throwErrno("rename " + file.string());
    }
}

void copyFilePrivately(const fs::path& source, const fs::path& file) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throwErrno("open " + source.string());
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        errno = e;
        throwErrno("open " + file.string());
    }
    // Closes both descriptors and throws; it does not return, so the calls below need no exit of
    // their own.
    const auto fail = [&](const std::string& what) {
        const int e = errno;
        ::close(in);
        ::close(out);
        errno = e;
        throwErrno(what);
    };
    // An existing file keeps its mode through O_TRUNC.
    if (::fchmod(out, 0600) != 0) fail("chmod " + file.string());
    char buffer[1 << 16];
    for (;;) {
        const auto n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read " + source.string());
        if (n == 0) break;
        if (!writeAll(out, buffer, static_cast<std::size_t>(n))) fail("write " + file.string());
    }
    ::close(in);
    // Some write errors surface only at close, so the output's result is checked.
    if (::close(out) != 0) throwErrno("close " + file.string());
}

bool isInside(const fs::path& root, const fs::path& candidate) {
    std::error_code ec;
    // weakly_canonical accepts a path whose tail does not exist yet, so a file can be tested
    // before it is created. An error counts as outside.
    auto r = fs::weakly_canonical(root, ec);
    if (ec) return false;
    auto c = fs::weakly_canonical(candidate, ec);
    if (ec) return false;
    auto rit = r.begin();
    auto cit = c.begin();
    for (; rit != r.end(); ++rit, ++cit) {
        if (rit->empty()) continue;
        // Compares whole components, not text: /data/ab is not inside /data/a. The root itself
        // counts as inside.
        if (cit == c.end() || *rit != *cit) return false;
    }
    return true;
}

} // namespace zuno::paths
