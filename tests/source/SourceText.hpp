#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace zuno::test {

// The project's own C++ files under `root`'s `folders` (sources and headers), sorted.
std::vector<std::filesystem::path> sourceFilesUnder(const std::filesystem::path& root,
                                                    const std::vector<std::string>& folders);
std::string readText(const std::filesystem::path& file);

// `code` with comments, string and character literals blanked (their quotes kept, every other
// character a space, newlines kept), so a scan sees only code and offsets keep their lines.
std::string codeOnly(const std::string& code);
// The 1-based line of `offset` in `text`.
std::size_t lineOf(const std::string& text, std::size_t offset);

} // namespace zuno::test
