#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/App/PageAddress.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::test {
namespace {

namespace fs = std::filesystem;

bool isSecret(const std::string& s) { return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos; }

void write(const fs::path& file, const std::string& text, mode_t mode) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
}

// The page keeps its address from launch to launch: a fresh secret only when none is kept, the
// kept one is not this user's alone or not an address, or a new one is asked for.
TEST(PageAddress, KeptAcrossLaunchesUntilANewOneIsAskedFor) {
    const auto root = paths::makeTempDirectory();
    const auto folder = root / "data";
    const auto file = pageAddressFile(folder);

    const auto first = loadPageAddress(folder, false);
    EXPECT_TRUE(isSecret(first.secret)) << first.secret;
    EXPECT_EQ(first.port, 0) << "no port kept yet";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0) << "kept at once";
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    keepPageAddress(folder, {first.secret, 43125});
    const PageAddress kept{first.secret, 43125};
    EXPECT_EQ(loadPageAddress(folder, false), kept) << "the next launch";
    EXPECT_EQ(loadPageAddress(folder, false), kept) << "and the one after";

    const auto renewed = loadPageAddress(folder, true);
    EXPECT_TRUE(isSecret(renewed.secret));
    EXPECT_NE(renewed.secret, first.secret);
    EXPECT_EQ(renewed.port, 43125) << "a new secret keeps the port";
    EXPECT_EQ(loadPageAddress(folder, false), renewed) << "the new one is kept";

    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
    };
    const std::string other(64, 'b');
    for (const auto& c : std::initializer_list<Case>{
             {"readable by others", other + "\n5000\n", 0644},
             {"writable by the group", other + "\n5000\n", 0620},
             {"a short secret", std::string(63, 'b') + "\n5000\n", 0600},
             {"not hex", std::string(64, 'B') + "\n5000\n", 0600},
             {"empty", "", 0600},
         }) {
        write(file, c.text, c.mode);
        const auto fresh = loadPageAddress(folder, false);
        EXPECT_TRUE(isSecret(fresh.secret)) << c.what;
        EXPECT_NE(fresh.secret, other) << c.what;
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.what;
    }
    // A port that is not one is none; the secret stays.
    write(file, other + "\n99999\n", 0600);
    EXPECT_EQ(loadPageAddress(folder, false), (PageAddress{other, 0}));

    // A folder that takes no file: a fresh address for this launch.
    std::ofstream(root / "plain") << "x";
    const auto unkept = loadPageAddress(root / "plain" / "data", false);
    EXPECT_TRUE(isSecret(unkept.secret));
    fs::remove_all(root);
}

} // namespace
} // namespace zuno::test
