#pragma once
// A one-shot test program's run: its session keeps its files in a private root of its own,
// removed at the end, and a failure is said on standard error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Paths.hpp"
#include "tests/support/RunTask.hpp"

namespace zuno::test {

// Runs `task` to its end (at most a minute) under a fresh root named after `prefix`; 0 when it
// succeeded, 1 (after "<failure>: <why>") when it threw, 2 when no root could be made.
inline int runInPrivateRoot(const std::string& prefix, Task<void> task, const char* failure) {
    std::string root = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(root.data())) return 2;
    paths::setRootOverride(root);
    int rc = 0;
    try {
        runTask(std::move(task), std::chrono::seconds(60));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", failure, e.what());
        rc = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}

} // namespace zuno::test
