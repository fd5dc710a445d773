#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zuno::unicode {

// Text is UTF-8 throughout. Ill-formed sequences are read as U+FFFD and never throw.

// Canonical composition (NFC).
std::string nfc(std::string_view text);
// Same characters, whatever the composition: "é" precomposed equals "e" + U+0301.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Full case folding under the current locale (dotted and dotless i stay apart in Turkish
// and Azerbaijani). The result is in NFC.
std::string caseFolded(std::string_view text);
// Whether `query` occurs in `text` ignoring letter case by the current locale's rules;
// accents and character widths stay significant. An empty query is contained in nothing.
bool containsIgnoringCase(std::string_view text, std::string_view query);

// User-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
// The first user-perceived character, a view into `text`; empty for empty text.
std::string_view firstGrapheme(std::string_view text);
// Every user-perceived character of `text` in order, each a view into it.
std::vector<std::string_view> graphemes(std::string_view text);

// The first scalar of `text`: 0 for empty text, U+FFFD for an ill-formed start.
char32_t firstScalar(std::string_view text);
// A Unicode Numeric_Type other than None: the decimal digits of every script, full-width
// digits, fractions, circled and ideographic numerals.
bool isNumeric(char32_t scalar);
// The Unicode Alphabetic property: letters of every script, CJK ideographs included.
bool isAlphabetic(char32_t scalar);

// Lower case by the locale-independent (root) full mapping: the same result on every machine.
std::string lowercased(std::string_view text);

// Space separators (general category Zs) and the tab.
bool isWhitespace(char32_t scalar);
// Those, plus the line breaks U+000A-U+000D, U+0085, U+2028 and U+2029.
bool isWhitespaceOrNewline(char32_t scalar);
// `text` without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);
// Empty once trimmed.
bool isBlank(std::string_view text);

} // namespace zuno::unicode
