#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zuno::me_storage {

// The app's own places: documents (the data root, never cleared), caches (the cache root) and
// temporary files (the private directories under the cache root's "tmp").
struct Directories {
    std::filesystem::path documents;
    std::filesystem::path caches;
    std::filesystem::path temporary;
};
Directories appDirectories();

// Bytes the regular files under `dir` occupy on disk (whole allocation blocks). Hidden items
// (names starting with ".") and their contents are skipped, links are not followed, and
// `excluded` (a subtree counted elsewhere) is left out. A missing or unreadable directory is 0.
std::int64_t directorySize(const std::filesystem::path& dir, const std::optional<std::filesystem::path>& excluded = {});

// What the app occupies, in bytes: documents (the data root), caches and temporary files (each
// counted once) and the remote-image cache (kept by the page, so 0 here).
struct Figures {
    std::int64_t documents = 0;
    std::int64_t caches = 0;
    std::int64_t temporary = 0;
    std::int64_t urlCache = 0;
    bool operator==(const Figures&) const = default;
};
// Walks the app's directories; blocking.
Figures measure(const Directories& dirs = appDirectories());
// "本地 <all> · 文档 <documents> · 缓存 <temporary, caches and remote images>".
std::string summary(const Figures& figures);

// A byte count as the file-size formatter words it (decimal units).
std::string formatBytes(std::int64_t bytes);

// Removes every child of `dir` (files and whole subtrees, hidden ones too) but keeps `dir`.
// A `dir` that is a link, or not a directory, is left alone; links inside are removed as links,
// never followed. Removals that fail are skipped.
void clearDirectoryContents(const std::filesystem::path& dir);

} // namespace zuno::me_storage
