/*
 * Answers questions about UTF-8 text with ICU, with shortcuts for plain ASCII in several places.
 * Normalizing, folding and lower-casing go through a UTF-16 copy, while counting and splitting
 * characters read the UTF-8 bytes in place. Both the search and the splitting use one break
 * iterator per thread, and each sets its own text on it first, so two such uses must not overlap
 * on a thread. ICU errors that are checked end as a std::runtime_error.
 */
#include "platform/foundation/Unicode.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace zuno::unicode {

namespace {

void check(UErrorCode status, const char* what) {
    // U_FAILURE is true for errors only; ICU's warnings pass.
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const auto* n = icu::Normalizer2::getNFCInstance(status);
    check(status, "NFC normalizer");
    return *n;
}

icu::UnicodeString normalized(const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    auto out = nfcNormalizer().normalize(s, status);
    check(status, "NFC normalization");
    return out;
}

// Folded and composed, so that texts equal ignoring case compare equal code unit for code unit.
icu::UnicodeString foldedComposed(std::string_view text) {
    const auto& language = std::string_view(icu::Locale::getDefault().getLanguage());
    const bool turkic = language == "tr" || language == "az";
    auto s = normalized(fromUtf8(text));
    // With the Turkic option "I" folds to dotless "ı"; by default it folds to "i".
    s.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    // Folding can take composed characters apart: U+0390 becomes a base letter and two marks.
    // Composing again makes the result comparable unit by unit.
    return normalized(s);
}

// The character break iterator is costly to build: one per thread, reused.
icu::BreakIterator& characterBreaks() {
    // An iterator holds a text and a position, so threads cannot share one. If building it throws,
    // the next call on the thread tries again.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        check(status, "character break iterator");
        return made;
    }();
    return *it;
}

// Points the shared iterator at UTF-8 text; its indexes are then byte offsets into `text`.
class Utf8Breaks {
public:
    explicit Utf8Breaks(std::string_view text) : it_(characterBreaks()) {
        UErrorCode status = U_ZERO_ERROR;
        // The bytes are not copied: `text` must stay alive and unchanged as long as this object is
        // used.
        utext_openUTF8(&ut_, text.data(), static_cast<int64_t>(text.size()), &status);
        check(status, "UTF-8 text");
        it_.setText(&ut_, status);
        check(status, "break iterator text");
    }
    ~Utf8Breaks() { utext_close(&ut_); }
    // A copy would close the same UText a second time.
    Utf8Breaks(const Utf8Breaks&) = delete;
    Utf8Breaks& operator=(const Utf8Breaks&) = delete;
    icu::BreakIterator* operator->() { return &it_; }

private:
    icu::BreakIterator& it_;
    UText ut_ = UTEXT_INITIALIZER;
};

// The scalar at text[i], advancing i; a negative value for an ill-formed sequence.
UChar32 nextScalar(std::string_view text, std::size_t& i) {
    UChar32 c;
    auto pos = static_cast<int32_t>(i);
    // U8_NEXT moves past at least one byte even when the sequence is ill-formed, so callers' loops
    // always advance. It reads at `pos` unconditionally: i must be below the size.
    U8_NEXT(text.data(), pos, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(pos);
    return c;
}

bool isWhitespaceOrNewlineAt(std::string_view text, std::size_t& i) {
    const auto c = nextScalar(text, i);
    // An ill-formed sequence is negative and counts as not blank, so trimming stops at it.
    return c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c));
}

} // namespace

std::string nfc(std::string_view text) {
    // ASCII text is its own NFC form.
    if (isAscii(text)) return std::string(text);
    return toUtf8(normalized(fromUtf8(text)));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Both must be ASCII for this shortcut. One alone is not enough: the Kelvin sign U+212A
    // composes to the plain letter "K".
    if (isAscii(a) && isAscii(b)) return false;
    return normalized(fromUtf8(a)) == normalized(fromUtf8(b));
}

std::string caseFolded(std::string_view text) { return toUtf8(foldedComposed(text)); }

bool containsIgnoringCase(std::string_view text, std::string_view query) {
    if (query.empty()) return false;
    const auto haystack = foldedComposed(text);
    const auto needle = foldedComposed(query);
    if (needle.isEmpty()) return false;
    // A match must cover whole characters: "e" is not found inside "e" + a combining mark.
    auto& breaks = characterBreaks();
    // The iterator reads `haystack` itself, and its boundaries are UTF-16 offsets like those of
    // indexOf.
    breaks.setText(haystack);
    // Moves on by one unit after a rejected match, so later and overlapping ones are still tried.
    // For "q" in "q" + U+0301 + "q", the match at 0 fails because 1 is no boundary; the one at 2
    // succeeds.
    for (int32_t at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
        if (breaks.isBoundary(at) && breaks.isBoundary(at + needle.length())) return true;
    }
    return false;
}

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    if (isAscii(text)) {
        // CR LF is the one ASCII pair that forms a single character.
        std::size_t n = text.size();
        // Starts from one character per byte and takes one off per pair: "a\r\nb" has 4 bytes and
        // 3 characters.
        for (std::size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == '\r' && text[i] == '\n') --n;
        return n;
    }
    Utf8Breaks breaks(text);
    std::size_t count = 0;
    // first stands at offset 0, which is not counted; each boundary after it ends one character.
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string_view firstGrapheme(std::string_view text) {
    if (text.empty()) return text;
    // Printable ASCII and the common CJK ideographs neither join each other nor take marks of
    // their own kind: a first scalar of these, alone or before another of these, is a cluster.
    auto plain = [](UChar32 c) { return (c >= 0x20 && c < 0x7F) || (c >= 0x4E00 && c <= 0x9FFF); };
    std::size_t second = 0;
    // `second` becomes the byte length of the first scalar. "ab" returns "a" at once; "a" + U+0301
    // goes on to the iterator because the mark is not plain, and so does CR LF, as CR is not plain
    // either.
    if (plain(nextScalar(text, second))) {
        std::size_t after = second;
        if (second == text.size() || plain(nextScalar(text, after))) return text.substr(0, second);
    }
    Utf8Breaks breaks(text);
    breaks->first();
    const auto end = breaks->next();
    return text.substr(0, end == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(end));
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) return out;
    if (isAscii(text)) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::size_t n = (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            out.push_back(text.substr(i, n));
            // The loop adds the other one, so a CR LF pair is stepped over whole.
            i += n - 1;
        }
        return out;
    }
    Utf8Breaks breaks(text);
    // Each character runs from one boundary to the next, so the views adjoin and together cover
    // the text. They are valid only as long as its bytes.
    std::int32_t start = breaks->first();
    for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next())
        out.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    return out;
}

char32_t firstScalar(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t i = 0;
    const auto c = nextScalar(text, i);
    return c < 0 ? char32_t(0xFFFD) : static_cast<char32_t>(c);
}

bool isNumeric(char32_t scalar) {
    // The range is checked before the cast, since a large char32_t could turn negative as a
    // UChar32.
    return scalar <= 0x10FFFF &&
           u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isAlphabetic(char32_t scalar) {
    return scalar <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

std::string lowercased(std::string_view text) {
    auto s = fromUtf8(text);
    // The root locale maps "I" to "i" even where the machine's locale is Turkish.
    s.toLower(icu::Locale::getRoot());
    return toUtf8(s);
}

bool isWhitespace(char32_t scalar) {
    // The tab is a control character by category, so it is named apart. The no-break space U+00A0
    // is a space separator and counts.
    return scalar == 0x09 || (scalar <= 0x10FFFF && u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR);
}

bool isWhitespaceOrNewline(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029 ||
           isWhitespace(scalar);
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        // Advances a copy, so `begin` stays on the first scalar that is not blank.
        if (!isWhitespaceOrNewlineAt(text, next)) break;
        begin = next;
    }
    std::size_t end = begin;
    // Scans forward and moves `end` past each scalar that is not blank, so inner blanks stay. For
    // " a b ", begin is 1 and end goes to 2, then 4, which gives "a b". Text of blanks alone
    // leaves end at begin: an empty view.
    for (std::size_t i = begin; i < text.size();) {
        if (!isWhitespaceOrNewlineAt(text, i)) end = i;
    }
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

} // namespace zuno::unicode
