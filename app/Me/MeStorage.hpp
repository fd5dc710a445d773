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

// A byte count as the file-size formatter words it (decimal units).
std::string formatBytes(std::int64_t bytes);

// Removes every child of `dir` (files and whole subtrees, hidden ones too) but keeps `dir`.
// A `dir` that is a link, or not a directory, is left alone; links inside are removed as links,
// never followed. Removals that fail are skipped.
void clearDirectoryContents(const std::filesystem::path& dir);

} // namespace zuno::me_storage
