#pragma once
#include <filesystem>
#include <functional>
#include <vector>

namespace zuno::web {

// Private directories for what the page hands over (chosen files, captures), each made fresh
// and all removed when their owner goes.
class ScratchDirectories {
public:
    // `make` makes one directory; by default a fresh private one in the app's temporary folder.
    explicit ScratchDirectories(std::function<std::filesystem::path()> make = {});
    ~ScratchDirectories();
    ScratchDirectories(const ScratchDirectories&) = delete;
    ScratchDirectories& operator=(const ScratchDirectories&) = delete;

    std::filesystem::path make();

private:
    std::function<std::filesystem::path()> make_;
    std::vector<std::filesystem::path> made_;
};

} // namespace zuno::web
