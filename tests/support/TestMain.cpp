#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/Paths.hpp"

// Every test program keeps its files in a private root of its own, removed at exit.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "zunora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    zuno::paths::setRootOverride(pattern);
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return rc;
}
