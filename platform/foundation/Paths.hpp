#pragma once
#include <filesystem>
#include <string_view>

namespace zuno {

// App data, cache and temporary roots. Directories are created 0700 on first use.
// ZUNO_DATA_ROOT (or setRootOverride) points everything under one folder, for tests and
// side-by-side profiles; otherwise the XDG locations are used.
namespace paths {

std::filesystem::path dataRoot();   // $XDG_DATA_HOME/zunora
std::filesystem::path cacheRoot();  // $XDG_CACHE_HOME/zunora
// A fresh private directory (mkdtemp) inside the cache root's "tmp".
std::filesystem::path makeTempDirectory();

void setRootOverride(const std::filesystem::path& root);
void clearRootOverride();

// mkdir -p with 0700 for every directory it creates; tightens the leaf to 0700.
void ensurePrivateDirectory(const std::filesystem::path& dir);
// Writes a file 0600 through a temporary sibling, fsync and rename.
void writeFileAtomically(const std::filesystem::path& file, std::string_view contents);
// Copies `source` into `file`, which is 0600 from its first byte (a plain copy takes the source's mode).
void copyFilePrivately(const std::filesystem::path& source, const std::filesystem::path& file);

// True when `candidate`, after resolving links, lies inside `root`.
bool isInside(const std::filesystem::path& root, const std::filesystem::path& candidate);

} // namespace paths
} // namespace zuno
