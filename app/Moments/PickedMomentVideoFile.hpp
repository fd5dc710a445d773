#pragma once
#include <filesystem>

namespace zuno {

// A picked video, copied (never moved) into `directory` under a fresh upper-case UUID with the
// received file's extension, or "mov" without one. The copy is the caller's to remove.
struct PickedMomentVideoFile {
    std::filesystem::path url;

    // Throws the copy's error; no partial copy is left behind.
    static PickedMomentVideoFile import(const std::filesystem::path& received, const std::filesystem::path& directory);
};

} // namespace zuno
