// The UI tests' diagnostic lines ("[UITEST] ...") exist only in builds with the test hooks: every
// statement of the program's sources that writes one sits under `if constexpr (uiTestLogging)`
// or inside an `#ifdef ZUNO_TEST_HOOKS` region.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where a "[UITEST]" literal is written outside a guard: "file:line".
std::vector<std::string> unguardedLines(const std::string& source, const std::string& name) {
    // Works in one pass over the raw text, without parsing C++. It keeps three things up to date:
    // the open preprocessor regions, whether each open brace scope is guarded, and the text of the
    // current statement. A literal is reported only when none of the three guards it.
    std::vector<std::string> found;
    // Open preprocessor regions: 1 in the test-hooks branch of one, 2 in its other branch, 0 elsewhere.
    std::vector<int> hooksRegion;
    // The entry for file scope is never popped, so back() is valid even outside all braces.
    std::vector<bool> scopeGuarded{false};
    std::string statement;  // code since the last ';', '{' or '}', strings and comments left out
    std::size_t line = 1;
    bool lineStart = true;
    // One enclosing test-hooks branch is enough, however many other conditions are nested inside
    // it.
    auto inHooks = [&] {
        for (int h : hooksRegion)
            if (h == 1) return true;
        return false;
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            // The statement goes on across line ends, so a guard on one line still covers a
            // literal two lines below. The space keeps words on neighbouring lines apart.
            statement += ' ';
            continue;
        }
        if (lineStart && c == '#') {
            const std::size_t end = source.find('\n', i);
            const std::string directive = source.substr(i, end - i);
            // Other conditions are pushed as 0 so that their #endif removes their own entry and
            // not that of a surrounding hooks region. An #else turns 1 into 2 and 2 into 1, and
            // leaves a 0 alone.
            if (directive.starts_with("#ifdef ZUNO_TEST_HOOKS")) hooksRegion.push_back(1);
            else if (directive.starts_with("#ifndef ZUNO_TEST_HOOKS")) hooksRegion.push_back(2);
            else if (directive.starts_with("#if")) hooksRegion.push_back(0);
            else if (directive.starts_with("#else") && !hooksRegion.empty() && hooksRegion.back() != 0)
                hooksRegion.back() = 3 - hooksRegion.back();
            else if (directive.starts_with("#endif") && !hooksRegion.empty()) hooksRegion.pop_back();
            // Stops one before the newline, so the loop's increment lands on it and the line is
            // counted in the usual place.
            i = end == std::string::npos ? source.size() : end - 1;
            continue;
        }
        if (c != ' ' && c != '\t') lineStart = false;
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            const std::size_t end = source.find('\n', i);
            i = end == std::string::npos ? source.size() : end - 1;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            // The jump below passes over the whole comment, so its newlines have to be counted
            // here or later line numbers would be too low.
            for (std::size_t k = i; k < std::min(end, source.size()); ++k) line += source[k] == '\n';
            i = end == std::string::npos ? source.size() : end + 1;
            continue;
        }
        // Quoted text is skipped as a unit, so braces, semicolons and comment marks inside it
        // cannot disturb the scopes or the statement.
        if (c == '"' || c == '\'') {
            std::size_t k = i + 1;
            while (k < source.size() && source[k] != c) k += source[k] == '\\' ? 2 : 1;
            const std::string literal = source.substr(i, k - i + 1);
            // The statement is consulted for guards without braces, where the condition and the
            // call belong to the same statement; the scope entry covers literals inside a guarded
            // block.
            if (c == '"' && literal.find("[UITEST]") != std::string::npos && !inHooks() && !scopeGuarded.back() &&
                statement.find("uiTestLogging") == std::string::npos)
                found.push_back(name + ":" + std::to_string(line));
            i = k;
            // An empty pair of quotes stands in for the literal, so a mention of uiTestLogging
            // inside a string never counts as a guard.
            statement += "\"\"";
            continue;
        }
        if (c == '{') {
            // A block is guarded if the one around it is or if its own header names uiTestLogging.
            // In "if constexpr (uiTestLogging) { ... }" this pushes true, and the closing brace
            // brings back the outer false.
            scopeGuarded.push_back(scopeGuarded.back() || statement.find("uiTestLogging") != std::string::npos);
            statement.clear();
        } else if (c == '}') {
            if (scopeGuarded.size() > 1) scopeGuarded.pop_back();
            statement.clear();
        } else if (c == ';') {
            statement.clear();
        } else {
            statement += c;
        }
    }
    return found;
}

// Tries the scanner on small samples first, since an empty result on the real sources means little
// unless the scanner is known to find something.
TEST(UITestLogging, TheScanFindsOnlyUnguardedLines) {
    struct Case {
        const char* name;
        const char* source;
        std::size_t unguarded;
    };
    // In the #ifndef sample, x is reported and y is not, because the #else turns its region into
    // the hooks branch. In the #if A sample the region stays 0, so its literal is reported.
    const std::vector<Case> cases = {
        {"a plain call", "void f() {\n  logLine(\"[UITEST] x\");\n}\n", 1},
        {"guarded on its line", "void f() {\n  if constexpr (uiTestLogging) logLine(\"[UITEST] x\");\n}\n", 0},
        {"guarded over lines",
         "void f() {\n  if constexpr (uiTestLogging)\n    if (a)\n      logLine(\"[UITEST] x\" + y);\n}\n", 0},
        {"a guarded block", "void f() {\n  if constexpr (uiTestLogging) {\n    logLine(\"[UITEST] a\");\n    logLine(\"[UITEST] b\");\n  }\n"
                            "  logLine(\"[UITEST] c\");\n}\n",
         1},
        {"a test-hooks region", "#ifdef ZUNO_TEST_HOOKS\nvoid f() { logLine(\"[UITEST] x\"); }\n#endif\n", 0},
        {"another condition's else", "#if A\nint x;\n#else\nvoid f() { logLine(\"[UITEST] x\"); }\n#endif\n", 1},
        {"the other branch of one", "#ifndef ZUNO_TEST_HOOKS\nvoid f() { logLine(\"[UITEST] x\"); }\n#else\nvoid g() { logLine(\"[UITEST] y\"); }\n#endif\n", 1},
        {"comments do not count", "// logLine(\"[UITEST] x\");\n/* \"[UITEST]\" */ void f();\n", 0},
        {"a guard ends with its statement", "void f() {\n  if constexpr (uiTestLogging) logLine(\"[UITEST] a\");\n  logLine(\"[UITEST] b\");\n}\n", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(unguardedLines(c.source, "case").size(), c.unguarded) << c.name;
}

TEST(UITestLogging, EveryDiagnosticLineIsLeftOutOfBuildsWithoutTestHooks) {
    const fs::path root(ZUNO_SOURCE_DIR);
    std::vector<std::string> found;
    std::size_t scanned = 0;
    // The tests folder is not in this list; the sample strings above contain the marker and would
    // be reported themselves.
    for (const char* folder : {"platform", "core", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (auto& at : unguardedLines(text.str(), fs::relative(entry.path(), root).string())) found.push_back(at);
            ++scanned;
        }
    }
    // Without this floor, a root with nearly empty folders would leave the list empty and the test
    // would pass having checked nothing.
    EXPECT_GT(scanned, 100u) << "the program's sources were not found under " << root;
    std::string list;
    for (const auto& f : found) list += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "\"[UITEST]\" lines written outside a test-hooks guard:" << list;
}

} // namespace
