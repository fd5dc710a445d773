/*
 * Checks the scanner for temporaries in awaiting expressions, first on small snippets with a known
 * number of findings, then on the project's own sources. Both tests pass the text through codeOnly
 * before scanning it, so comments and literals cannot produce findings. The second test gathers
 * all findings into one listing, so a single run shows each place to change.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/source/AwaitTemporaries.hpp"
#include "tests/source/SourceText.hpp"

namespace zuno::test {
namespace {

TEST(AwaitTemporaries, FindsWhatTheCompilerDestroysTwice) {
    struct Case {
        const char* code;
        std::size_t found;
    };
    // Findings are counted per full-expression. In `co_await a(U{}); co_await b(V{});` the first
    // scan ends at the semicolon, so each await yields one. For the lambda whose body awaits
    // `g(W{})`, the outer scan skips the body and the inner await finds `W{}`, which makes one in
    // total.
    const Case cases[] = {
        // Braced temporaries of the awaited call.
        {"auto r = co_await fetch(url, Options{.limit = 4});", 1},
        {"co_await send(std::vector<int>{1, 2});", 1},
        {"co_await dispatch(route, body, {});", 1},
        {"co_return co_await f({std::string(40, 'x')});", 1},
        {"co_await a(U{}); co_await b(V{});", 2},
        // Lambdas that copy: by name, by default copy, by initialiser, *this.
        {"co_await onStrand(strand_, [this, payload]() -> Task<void> { co_return; });", 1},
        {"co_await run([=] { return x; });", 1},
        {"co_await run([s = std::move(s)]() mutable { return s; });", 1},
        {"co_await run([*this] { return 1; });", 1},
        // A lambda's own awaits are their own full-expressions.
        {"co_await run([this]() -> Task<void> { co_await g(W{}); });", 1},
        // What is safe: named values, constructor calls, lambdas that copy nothing, braces
        // that are no temporary of the awaiting expression.
        {"auto options = Options{.limit = 4};\nauto r = co_await fetch(url, options);", 0},
        {"co_await fetch(std::string(40, 'x'), Bytes(4));", 0},
        {"co_await run([this, &data, &h = header]() -> Bytes { return Bytes{}; });", 0},
        {"if (co_await ready()) { auto u = U{}; }", 0},
        {"auto [a, b] = co_await pair();", 0},
        {"for (auto& x : xs) { co_await x.close(); }\nauto later = U{1};", 0},
        {"const auto v = values[co_await index()];", 0},
        {"co_await f(); // f(U{}) in a comment\nauto t = \"co_await g(U{})\";", 0},
        {"auto limit = 60'000; co_await wait(limit);", 0},
    };
    for (const auto& c : cases) {
        const auto found = temporariesAcrossAwaits(codeOnly(c.code));
        EXPECT_EQ(found.size(), c.found) << c.code;
    }
}

TEST(AwaitTemporaries, NoneInTheSourceTree) {
    const std::filesystem::path root = ZUNO_SOURCE_DIR;
    std::string listing;
    std::size_t files = 0;
    // The tests folder is scanned too, this file included; the snippets above stay out of the
    // listing because they are string contents.
    for (const auto& file : sourceFilesUnder(root, {"platform", "core", "app", "tests", "bench", "fuzz"})) {
        ++files;
        const auto code = codeOnly(readText(file));
        for (const auto& t : temporariesAcrossAwaits(code)) {
            // The offset refers to the blanked text, yet the line is right for the file as well,
            // since codeOnly keeps the length and the line breaks.
            listing += std::filesystem::relative(file, root).string() + ":" + std::to_string(lineOf(code, t.offset)) +
                       ": " + t.what + " in an awaiting expression\n";
        }
    }
    // Folders that do not exist are skipped silently, so a wrong root would give an empty listing
    // and pass without this count.
    EXPECT_GT(files, 100u);
    EXPECT_TRUE(listing.empty()) << "build these in a named local before the co_await:\n" << listing;
}

} // namespace
} // namespace zuno::test
