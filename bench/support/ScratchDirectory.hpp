#pragma once
// The private temporary directory a benchmark program writes its databases into, removed with
// everything in it when the program ends.
#include <filesystem>
#include <system_error>

#include "platform/foundation/Paths.hpp"

namespace zuno::bench {

class ScratchDirectory {
public:
    ScratchDirectory() : path_(paths::makeTempDirectory()) {}
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The program's one scratch directory, made on first use.
inline const std::filesystem::path& scratchDirectory() {
    static const ScratchDirectory dir;
    return dir.path();
}

} // namespace zuno::bench
