#pragma once
#include <filesystem>
#include <system_error>
#include <utility>

namespace zuno {

// Removes a temporary file when it goes out of scope, whichever way the scope ends (also when a
// coroutine frame holding it is destroyed), unless the file was handed on with release().
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(std::filesystem::path file) : file_(std::move(file)) {}
    ~TemporaryFileGuard() {
        if (file_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

    void release() noexcept { file_.clear(); }

private:
    std::filesystem::path file_;
};

} // namespace zuno
