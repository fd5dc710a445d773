/*
 * Keeps the dependencies between the source folders pointing one way by searching the text of each
 * file for include lines that break a rule. One function applies the rule table to a directory
 * tree and returns a line of text per finding. It is first tried on scratch trees holding a single
 * file, where the expected result is known, and then run on the real sources, which must give no
 * findings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/source/SourceText.hpp"

namespace {

namespace fs = std::filesystem;

// What a file of one layer may not include: the lower layers never reach up, and core stays
// free of the view layer.
struct ForbiddenInclude {
    std::string layer;   // folder of the including file
    std::string prefix;  // included path it may not start with
};

// Each rule stands alone, so a layer with two forbidden targets has two entries. The app folder
// has none and may include from both others, and core may use platform except for its ui folder.
const std::vector<ForbiddenInclude> kRules = {
    {"core", "app/"},
    {"core", "platform/ui/"},
    {"platform", "core/"},
    {"platform", "app/"},
};

// "core/Network/Foo.hpp:12 includes app/App/Bar.hpp" for every forbidden include under root.
std::vector<std::string> layerViolations(const fs::path& root) {
    // Blanks are allowed before and after the `#`, and both quotes and angle brackets count. The
    // anchor at the line's start keeps out an include that follows `//`. The first group is the
    // path alone.
    static const std::regex include(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::vector<std::string> found;
    for (const auto& rule : kRules) {
        for (const auto& file : zuno::test::sourceFilesUnder(root, {rule.layer})) {
            std::istringstream in(zuno::test::readText(file));
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                // Searching backwards from position 0 can only match at the start, so this asks
                // whether the path begins with the prefix. `platform/web/core/Frame.hpp` therefore
                // does not break the rule against `core/`.
                if (std::regex_search(line, m, include) && m[1].str().rfind(rule.prefix, 0) == 0) {
                    found.push_back(fs::relative(file, root).string() + ":" + std::to_string(number) +
                                    " includes " + m[1].str());
                }
            }
        }
    }
    return found;
}

// A directory that lasts as long as the object and is deleted with it, contents included.
class ScratchTree {
public:
    // The test's name keeps trees of different tests apart. A run that was cut short may have left
    // files behind, and these would add findings, so the directory is cleared first.
    ScratchTree() : root_(fs::temp_directory_path() / ("zuno-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(root_);
    }
    ~ScratchTree() { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) const {
        fs::create_directories((root_ / rel).parent_path());
        // The stream is a temporary, so it is flushed and closed by the end of this statement and
        // the text can be read back at once.
        std::ofstream(root_ / rel) << text;
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

TEST(LayerIncludes, EachForbiddenDirectionIsFound) {
    struct Case {
        const char* file;
        const char* text;
        bool violates;
    };
    const Case cases[] = {
        {"core/Network/A.cpp", "#include \"app/App/ZunoSession.hpp\"\n", true},
        {"core/Storage/B.hpp", "#include <app/Conversation/ChatMessage.hpp>\n", true},
        {"core/Sync/C.cpp", "  #  include \"platform/ui/View.hpp\"\n", true},
        {"platform/net/D.cpp", "#include \"core/Network/ZunoClient.hpp\"\n", true},
        {"platform/ui/E.hpp", "#include \"app/Theme/Colors.hpp\"\n", true},
        {"platform/foundation/F.cpp", "#include \"core/Storage/LocalDatabase.hpp\"\n", true},
        // Allowed directions.
        {"core/Network/G.cpp", "#include \"platform/net/HttpClient.hpp\"\n", false},
        {"app/App/H.cpp", "#include \"core/Network/ZunoClient.hpp\"\n#include \"platform/ui/View.hpp\"\n", false},
        {"platform/ui/I.cpp", "#include \"platform/foundation/Log.hpp\"\n", false},
        // A mention that is not an include.
        {"core/Auth/J.cpp", "// the app/ layer reads this\nconst char* k = \"core/x\";\n", false},
        {"platform/web/K.cpp", "#include \"platform/web/core/Frame.hpp\"\n", false},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that a file from an earlier case cannot add to the count.
        ScratchTree tree;
        tree.write(c.file, c.text);
        const auto found = layerViolations(tree.root());
        EXPECT_EQ(found.size(), c.violates ? 1u : 0u) << c.file << ": " << c.text;
        if (c.violates && !found.empty()) {
            // A finding begins with the path relative to the root, in the same form as the case
            // gives it.
            EXPECT_EQ(found.front().rfind(c.file, 0), 0u) << found.front();
        }
    }
}

TEST(LayerIncludes, TheSourceTreeKeepsItsLayersApart) {
    const fs::path root = ZUNO_SOURCE_DIR;
    // A missing folder would yield no files and so no violations; these two checks stop the test
    // from passing on an empty search.
    ASSERT_TRUE(fs::is_directory(root / "core")) << root;
    ASSERT_TRUE(fs::is_directory(root / "platform")) << root;
    const auto found = layerViolations(root);
    std::string listing;
    for (const auto& f : found) listing += f + "\n";
    EXPECT_TRUE(found.empty()) << listing;
}

}  // namespace
