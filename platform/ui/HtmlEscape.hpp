#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuno::ui {

// Text for an HTML text node or a quoted attribute value: & < > " ' are escaped, and
// control characters other than tab and line breaks are dropped.
std::string escapeHtml(std::string_view text);
void appendEscapedHtml(std::string& out, std::string_view text);
// The same written from `out`, which has room for kEscapedGrowth bytes per byte of text;
// returns the end of what it wrote.
char* escapeHtmlInto(char* out, std::string_view text);
inline constexpr std::size_t kEscapedGrowth = 6;  // "&quot;"

// Links open only for http, https, mailto and tel addresses.
bool isAllowedLinkURL(std::string_view url);
// Images load only from http and https addresses.
bool isAllowedImageURL(std::string_view url);

// Splits a search snippet at its "<b>" and "</b>" markers: (highlighted, text) pieces.
// Anything else in it, markup included, stays text.
std::vector<std::pair<bool, std::string>> splitSnippet(std::string_view snippet);

} // namespace zuno::ui
