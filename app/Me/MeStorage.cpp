/*
 * Measures the app's directories, words the sizes for display and empties a directory.
 * appDirectories supplies the paths, measure turns them into Figures, and summary formats those.
 * What cannot be read is left out of a size instead of raising an error, so a figure can be lower
 * than the real use.
 */
#include "app/Me/MeStorage.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "platform/foundation/Paths.hpp"

namespace zuno::me_storage {

namespace fs = std::filesystem;

Directories appDirectories() {
    const auto caches = paths::cacheRoot();
    return Directories{paths::dataRoot(), caches, caches / "tmp"};
}

std::int64_t directorySize(const fs::path& dir, const std::optional<fs::path>& excluded) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a directory counts as 0, as does a
    // missing path.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return 0;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    std::int64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const auto& path = it->path();
        const auto name = path.filename().string();
        // Hidden entries and the excluded directory are left out with all they contain. Paths are
        // compared by spelling, so excluded must start with dir as given, as caches / "tmp" does.
        if ((!name.empty() && name.front() == '.') || (excluded && path == *excluded)) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Counts the space allocated, not the file length: 8 blocks are 4096 bytes even for a file
        // of 1 byte.
        total += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    return total;
}

Figures measure(const Directories& dirs) {
    Figures f;
    f.documents = directorySize(dirs.documents);
    // The temporary directories sit inside the cache root: counted once, as temporary.
    f.caches = directorySize(dirs.caches, dirs.temporary);
    f.temporary = directorySize(dirs.temporary);
    return f;
}

std::string summary(const Figures& f) {
    const std::int64_t cached = f.temporary + f.caches + f.urlCache;
    return "本地 " + formatBytes(cached + f.documents) + " · 文档 " + formatBytes(f.documents) + " · 缓存 " + formatBytes(cached);
}

std::string formatBytes(std::int64_t bytes) {
    if (bytes == 0) return "零 KB";
    if (bytes > 0 && bytes < 1000) return std::to_string(bytes) + " 字节";
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    // Steps up at 999.5 so that KB does not round to 1000: 999,499 bytes give "999 KB" and 999,500
    // give "1.0 MB". The bound of 4 keeps the index within units.
    while (std::fabs(value) >= 999.5 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    char buf[32];
    if (unit == 0) {
        std::snprintf(buf, sizeof buf, "%.0f %s", value, units[unit]);
    } else {
        std::snprintf(buf, sizeof buf, unit == 1 ? "%.1f %s" : "%.2f %s", value, units[unit]);
    }
    return buf;
}

// Empties dir but keeps dir itself; a link or a missing path is left alone.
void clearDirectoryContents(const fs::path& dir) {
    std::error_code ec;
    const auto status = fs::symlink_status(dir, ec);
    if (ec || !fs::is_directory(status)) return;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // Each removal has its own error code, so a failed one does not stop the rest.
        std::error_code removal;
        // remove_all takes a link as itself and does not descend through links.
        fs::remove_all(it->path(), removal);
    }
}

} // namespace zuno::me_storage
