#include "platform/ui/HtmlEscape.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <boost/url/parse.hpp>

namespace zuno::ui {

namespace {
// Bytes the markup cannot take as they are: escaped, or dropped (controls other than tab and
// line breaks).
constexpr auto kSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = c != '\t' && c != '\n' && c != '\r';
    for (unsigned char c : {'&', '<', '>', '"', '\'', '\x7f'}) t[c] = true;
    return t;
}();
} // namespace

void appendEscapedHtml(std::string& out, std::string_view text) {
    // Runs of plain bytes are copied at once.
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    for (; p != end; ++p) {
        auto c = static_cast<unsigned char>(*p);
        if (!kSpecial[c]) continue;
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: break;  // dropped
        }
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    appendEscapedHtml(out, text);
    return out;
}

namespace {
std::string schemeOf(std::string_view url) {
    auto r = boost::urls::parse_uri(url);
    if (!r) return {};
    std::string s(r->scheme());
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
} // namespace

bool isAllowedLinkURL(std::string_view url) {
    auto s = schemeOf(url);
    return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

bool isAllowedImageURL(std::string_view url) {
    auto r = boost::urls::parse_uri(url);
    if (!r) return false;
    auto s = schemeOf(url);
    return (s == "http" || s == "https") && r->has_authority() && !r->host().empty();
}

std::vector<std::pair<bool, std::string>> splitSnippet(std::string_view snippet) {
    std::vector<std::pair<bool, std::string>> out;
    bool bold = false;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) out.emplace_back(bold, std::move(current));
        current.clear();
    };
    std::size_t i = 0;
    while (i < snippet.size()) {
        if (snippet.compare(i, 3, "<b>") == 0) {
            flush();
            bold = true;
            i += 3;
        } else if (snippet.compare(i, 4, "</b>") == 0) {
            flush();
            bold = false;
            i += 4;
        } else {
            current += snippet[i++];
        }
    }
    flush();
    return out;
}

} // namespace zuno::ui
