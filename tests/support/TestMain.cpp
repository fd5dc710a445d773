#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/async/AsyncWorkEnd.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/foundation/Paths.hpp"

namespace {

// Every test gets a fresh root below the program's: fake worlds hand out the same user ids in
// every test, and a user's database left by an earlier test would hold that test's sync
// positions and rows. The roots stay until the program ends, for anything that kept a path.
class FreshRootPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshRootPerTest(std::filesystem::path programRoot) : programRoot_(std::move(programRoot)) {}

    void OnTestStart(const ::testing::TestInfo&) override {
        const auto root = programRoot_ / ("t" + std::to_string(++count_));
        std::error_code ec;
        std::filesystem::create_directory(root, ec);
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        zuno::paths::setRootOverride(root);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { zuno::paths::setRootOverride(programRoot_); }

private:
    std::filesystem::path programRoot_;
    unsigned long count_ = 0;
};

// `--tests-under=<folder>/` runs only the tests whose source lies in that folder, within any
// --gtest_filter given too: every other test is added to the filter's negative patterns.
std::string takeFolderArgument(int& argc, char** argv) {
    static constexpr std::string_view flag = "--tests-under=";
    std::string folder;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with(flag)) folder = argv[i] + flag.size();
        else argv[kept++] = argv[i];
    }
    argc = kept;
    return folder;
}

void keepOnlyTestsUnder(const std::string& folder) {
    std::string excluded;
    const auto* unit = ::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const auto* test = suite->GetTestInfo(j);
            if (std::string_view(test->file()).find(folder) != std::string_view::npos) continue;
            excluded += ':';
            excluded += suite->name();
            excluded += '.';
            excluded += test->name();
        }
    }
    if (excluded.empty()) return;
    std::string filter = GTEST_FLAG_GET(filter);
    filter += filter.find('-') == std::string::npos ? "-" + excluded.substr(1) : excluded;
    GTEST_FLAG_SET(filter, filter);
}

} // namespace

// Every test program keeps its files in a private root of its own, removed at exit.
int main(int argc, char** argv) {
    const std::string folder = takeFolderArgument(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!folder.empty()) keepOnlyTestsUnder(folder);
    std::string pattern = (std::filesystem::temp_directory_path() / "zunora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    zuno::paths::setRootOverride(pattern);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRootPerTest(pattern));
    int rc = RUN_ALL_TESTS();
    // The work tests left waiting (a load still waiting on its server, a client's read loop) goes
    // now, while every static it may touch on its way out still exists.
    zuno::endAsyncWork();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    return rc;
}
