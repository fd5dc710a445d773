#include "tests/source/AwaitTemporaries.hpp"

#include <cctype>
#include <regex>
#include <set>
#include <string_view>

namespace zuno::test {

namespace {

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isOpener(char c) { return c == '(' || c == '[' || c == '{'; }
bool isCloser(char c) { return c == ')' || c == ']' || c == '}'; }

std::size_t skipSpace(const std::string& s, std::size_t i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The last character before `i` that is not blank, or '\0'.
char before(const std::string& s, std::size_t i) {
    while (i > 0) {
        --i;
        if (!std::isspace(static_cast<unsigned char>(s[i]))) return s[i];
    }
    return '\0';
}

// Just past the bracket that closes the one at `open`.
std::size_t pastMatching(const std::string& s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (isOpener(s[i])) ++depth;
        else if (isCloser(s[i]) && --depth == 0) return i + 1;
    }
    return s.size();
}

// The full-expression around the co_await at `at`: back to the statement's start or an
// unmatched opening bracket, on to its ';' or an unmatched closing bracket.
std::pair<std::size_t, std::size_t> fullExpression(const std::string& s, std::size_t at) {
    std::size_t begin = at;
    int depth = 0;
    while (begin > 0) {
        const char c = s[begin - 1];
        if (c == ')' || c == ']') ++depth;
        else if (c == '(' || c == '[') {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0 && (c == ';' || c == '{' || c == '}')) break;
        --begin;
    }
    std::size_t end = at;
    depth = 0;
    for (; end < s.size(); ++end) {
        const char c = s[end];
        if (isOpener(c)) ++depth;
        else if (isCloser(c)) {
            if (depth == 0) break;
            --depth;
        } else if (c == ';' && depth == 0) break;
    }
    return {begin, end};
}

// Whether a lambda's capture list copies anything: only `this`, `&` and `&name` (with or
// without an initialiser) capture without a copy.
bool copiesCaptures(std::string_view captures) {
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i <= captures.size(); ++i) {
        const char c = i < captures.size() ? captures[i] : ',';
        if (isOpener(c)) ++depth;
        else if (isCloser(c)) --depth;
        if (c != ',' || depth != 0) continue;
        auto item = captures.substr(start, i - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
        start = i + 1;
        if (item.empty() || item == "this" || item.front() == '&') continue;
        return true;
    }
    return false;
}

// Scans [from, to) of `s`, adding what it finds; returns nothing.
void scan(const std::string& s, std::size_t from, std::size_t to, std::set<std::size_t>& seen,
          std::vector<AwaitTemporary>& found) {
    for (std::size_t i = from; i < to;) {
        const char c = s[i];
        const char prior = before(s, i);
        if (c == '[' && !(isWordChar(prior) || prior == ')' || prior == ']') && i + 1 < s.size() && s[i + 1] != '[') {
            // A lambda: its captures, then past its parameters and body.
            const auto capturesEnd = pastMatching(s, i);
            const auto captures = std::string_view(s).substr(i + 1, capturesEnd - i - 2);
            if (copiesCaptures(captures) && seen.insert(i).second)
                found.push_back({i, "a lambda that copies what it captures"});
            auto j = skipSpace(s, capturesEnd);
            if (j < s.size() && s[j] == '(') j = pastMatching(s, j);
            while (j < s.size() && s[j] != '{' && s[j] != ';' && s[j] != ',' && s[j] != ')') ++j;
            i = j < s.size() && s[j] == '{' ? pastMatching(s, j) : j;
            continue;
        }
        if (c == '{') {
            if ((isWordChar(prior) || prior == '>' || prior == '(' || prior == ',') && seen.insert(i).second)
                found.push_back({i, "a braced temporary"});
            i = pastMatching(s, i);
            continue;
        }
        ++i;
    }
}

} // namespace

std::vector<AwaitTemporary> temporariesAcrossAwaits(const std::string& code) {
    static const std::regex await(R"(\bco_await\b)");
    std::vector<AwaitTemporary> found;
    std::set<std::size_t> seen;
    for (auto it = std::sregex_iterator(code.begin(), code.end(), await); it != std::sregex_iterator(); ++it) {
        const auto at = static_cast<std::size_t>(it->position());
        const auto [begin, end] = fullExpression(code, at);
        scan(code, begin, end, seen, found);
    }
    return found;
}

} // namespace zuno::test
