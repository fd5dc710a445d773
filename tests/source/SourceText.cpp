/*
 * Gives the source checks their input: the list of files, their text, that text with comments and
 * literal contents blanked out, and the line of an offset. Blanking replaces characters one for
 * one and leaves line breaks alone, so an offset found in the blanked text is also valid in the
 * original.
 */
#include "tests/source/SourceText.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace zuno::test {

namespace fs = std::filesystem;

std::vector<fs::path> sourceFilesUnder(const fs::path& root, const std::vector<std::string>& folders) {
    std::vector<fs::path> files;
    for (const auto& folder : folders) {
        const auto dir = root / folder;
        // A folder that is not there adds nothing and raises no error, so callers have to check
        // for themselves that files were found.
        if (!fs::is_directory(dir)) continue;
        for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
            // Installed packages (the browser tests' node_modules) are not ours.
            if (it->is_directory() && it->path().filename() == "node_modules") {
                // Without this the iterator would still descend into the folder; `continue` alone
                // only passes over its own entry.
                it.disable_recursion_pending();
                continue;
            }
            const auto ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".ipp"))
                files.push_back(it->path());
        }
    }
    // Directory iteration has no fixed order; sorting makes the reports the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string readText(const fs::path& file) {
    // Binary mode keeps the bytes as they are, so offsets match the file. A file that cannot be
    // opened reads as empty text.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string codeOnly(const std::string& code) {
    std::string out = code;
    const auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < out.size(); ++i)
            if (out[i] != '\n') out[i] = ' ';
    };
    std::size_t i = 0;
    const std::size_t n = code.size();
    // Each comment or literal is passed over whole, so a `//` inside a string starts no comment
    // and a quote inside a comment starts no string.
    while (i < n) {
        const char c = code[i];
        if (c == '/' && i + 1 < n && code[i + 1] == '/') {
            const auto end = code.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && code[i + 1] == '*') {
            const auto end = code.find("*/", i + 2);
            const auto stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && code[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(code[i - 1])) || code[i - 1] == '_'))) {
            const auto open = code.find('(', i + 2);
            if (open == std::string::npos) break;
            // A raw string ends only at its own delimiter: for `R"x(a)x"` the text between quote
            // and bracket is `x`, so the end to look for is `)x"`.
            const auto closing = ")" + code.substr(i + 2, open - i - 2) + "\"";
            const auto end = code.find(closing, open);
            const auto stop = end == std::string::npos ? n : end + closing.size();
            // The outer quotes stay, while the delimiter and its brackets go, so they cannot upset
            // a caller that counts brackets.
            blank(i + 2, stop - 1);
            i = stop;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(code[i - 1]))))) {
            // A quote after a digit is a digit separator (60'000), not a character literal.
            std::size_t j = i + 1;
            while (j < n && code[j] != c && code[j] != '\n') j += code[j] == '\\' ? 2 : 1;
            // An escape moves `j` by two, which can carry it past the end of the text, hence the
            // limit.
            blank(i + 1, std::min(j, n));
            i = std::min(j + 1, n);
        } else {
            ++i;
        }
    }
    return out;
}

std::size_t lineOf(const std::string& text, std::size_t offset) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

} // namespace zuno::test
