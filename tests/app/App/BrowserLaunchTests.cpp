/*
 * Checks that browserOpenCommand hands the browser a local forwarding file instead of the page's
 * address. The test takes the command apart, follows its file URL to the file on disk, then checks
 * the permissions and the HTML that redirects to the page.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "app/App/BrowserLaunch.hpp"
#include "platform/foundation/Paths.hpp"

namespace zuno::test {
namespace {

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A command line is readable by every local user (/proc/<pid>/cmdline): the page's secret stays
// in a file only this user can read, which forwards the browser to the page.
TEST(BrowserLaunch, TheSecretAddressStaysOffTheCommandLine) {
    // The "data" level does not exist yet, so the call under test has to create it, with mode
    // 0700.
    const auto folder = paths::makeTempDirectory() / "data";
    const std::string secret = "Zm1ie8WlAOYnMRMdI4XrkK9lNaP6URQ9BMkk";
    const std::string page = "http://127.0.0.1:4321/" + secret + "/";
    // The second round meets the folder and file left by the first, and the same guarantees must
    // hold then.
    for (int launch = 0; launch < 2; ++launch) {
        const auto command = browserOpenCommand(page, folder);
        ASSERT_EQ(command.size(), 2u);
        EXPECT_EQ(command[0], "xdg-open");
        for (const auto& argument : command) EXPECT_EQ(argument.find(secret), std::string::npos) << argument;
        ASSERT_TRUE(command[1].starts_with("file://"));
        const std::filesystem::path forward = command[1].substr(7);
        EXPECT_TRUE(paths::isInside(folder, forward));
        struct stat info {};
        ASSERT_EQ(::stat(forward.c_str(), &info), 0);
        // The mask removes the file type bits that st_mode also carries.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        const auto html = contentsOf(forward);
        EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"0;url=" + page + "\">"), std::string::npos) << html;
        EXPECT_NE(html.find("<meta name=\"referrer\" content=\"no-referrer\">"), std::string::npos);
    }
    std::filesystem::remove_all(folder.parent_path());
}

} // namespace
} // namespace zuno::test
