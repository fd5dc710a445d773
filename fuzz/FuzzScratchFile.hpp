#pragma once
// A scratch file of a fuzz target's own: in a private temporary folder, removed at exit.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& fuzzScratchFile(const char* name) {
    static const std::filesystem::path file = [name] {
        std::string dir = (std::filesystem::temp_directory_path() / "zuno-fuzz-XXXXXX").string();
        if (!::mkdtemp(dir.data())) std::abort();
        static const std::string scratch = dir;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch, ec);
        });
        return std::filesystem::path(dir) / name;
    }();
    return file;
}
