/*
 * Pins the Unicode text helpers: normalization, case folding and search, splitting into
 * user-perceived characters, trimming, and character properties. Most tests run a table of UTF-8
 * inputs through one or two functions and check that related functions agree with each other. Case
 * folding depends on ICU's default locale, which is shared by the whole process, so tests that
 * change it do so through a scoped guard.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Unicode.hpp"

using namespace zuno;

namespace {

// The samples are spelled as UTF-8 bytes, so they do not depend on the encoding the compiler
// assumes, and sequences that look alike on screen stay distinguishable.
const char* const eAcute = "\xC3\xA9";             // U+00E9
const char* const eCombining = "e\xCC\x81";        // e + U+0301
const char* const angstrom = "\xE2\x84\xAB";       // U+212B, canonically U+00C5
const char* const aRing = "\xC3\x85";              // U+00C5
const char* const familyEmoji = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // man ZWJ woman ZWJ girl
const char* const flagCN = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";           // regional indicators C N
const char* const hangulJamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";   // L V T jamo: one syllable

// Failure messages show bytes, because a composed and a decomposed é would print the same.
std::string hex(std::string_view s) { return toHex(bytesOf(std::string(s))); }

// Sets ICU's default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    // The previous locale is copied in the initializer list, before the body replaces it.
    explicit DefaultLocale(const char* name) : saved_(icu::Locale::getDefault()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // Runs however the scope is left, including the early return of a failed ASSERT, so a changed
    // locale does not leak into the next test.
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

} // namespace

TEST(Unicode, NfcComposesAndCanonicalEquivalenceIgnoresComposition) {
    struct Case { std::string a; std::string b; bool equal; };
    // Canonical equivalence covers only different spellings of the same character. Case and width
    // differences remain, so é and É differ, and so do full-width A and plain A.
    const Case cases[] = {
        {eAcute, eCombining, true},
        {std::string("caf") + eCombining, std::string("caf") + eAcute, true},
        {angstrom, aRing, true},
        {"A\xCC\x8A", aRing, true},                        // A + combining ring
        {"e", eAcute, false},
        {eAcute, "E\xCC\x81", false},                      // case still matters
        {"\xEF\xBC\xA1", "A", false},                      // full-width A is only compatibility-equal
        {"", "", true},
        {"abc", "abd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::canonicallyEqual(c.a, c.b), c.equal) << hex(c.a) << " vs " << hex(c.b);
        // Comparing the normalized forms must give the same answer as the direct comparison, so
        // the two functions cannot drift apart.
        EXPECT_EQ(unicode::nfc(c.a) == unicode::nfc(c.b), c.equal) << hex(c.a) << " vs " << hex(c.b);
    }
    EXPECT_EQ(unicode::nfc(eCombining), eAcute);
    EXPECT_EQ(unicode::nfc(angstrom), aRing);
    EXPECT_EQ(unicode::nfc("plain ascii"), "plain ascii");
    // Ill-formed input reads as U+FFFD instead of failing.
    EXPECT_EQ(unicode::nfc("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Unicode, CaseFoldingAndContainmentIgnoreCaseButNotAccentsOrWidth) {
    // The literal is split before E because E is a hex digit and would otherwise be read as part
    // of the \x9F escape.
    EXPECT_EQ(unicode::caseFolded("Stra\xC3\x9F" "E"), "strasse");      // ß folds to ss
    // The last sigma folds to the same σ as the first. Lowercasing would give the word-final form
    // ς, and a search would then miss the match.
    EXPECT_EQ(unicode::caseFolded("\xCE\xA3\xCE\x9F\xCE\xA3"), "\xCF\x83\xCE\xBF\xCF\x83");  // ΣΟΣ -> σοσ
    EXPECT_EQ(unicode::caseFolded("E\xCC\x81"), eAcute);                  // folded text is composed

    struct Case { std::string text; std::string query; bool contained; };
    // Folding can change the length: Groß and GROSS both become gross and so match. A match must
    // also cover whole characters, so q is not found in q with a dot above. An empty query finds
    // nothing, unlike std::string::find, which would report position 0.
    const Case cases[] = {
        {"Hello World", "world", true},
        {"hello", "HELLO", true},
        {"Zunora ID zx_01", "ZX_", true},
        {std::string("CAF") + "\xC3\x89", std::string("caf") + eCombining, true},  // É vs e + accent
        {"cafe", std::string("caf") + eAcute, false},                          // accents significant
        {std::string("caf") + eAcute, "cafe", false},
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "ab", false},                             // full-width letters
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81", true},                    // full-width a, either case
        {"Gro\xC3\x9F", "GROSS", true},
        {"\xE5\xB0\x8F\xE6\x98\x8E", "\xE6\x98\x8E", true},                    // 小明 contains 明
        {"anything", "", false},                                                // empty query: nothing
        {"", "a", false},
        {"q\xCC\x87", "q", false},                                              // no match inside a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicode::containsIgnoringCase(c.text, c.query), c.contained) << hex(c.text) << " / " << hex(c.query);
}

TEST(Unicode, CaseFoldingFollowsTheTurkishDottedI) {
    {
        DefaultLocale tr("tr_TR");
        EXPECT_EQ(unicode::caseFolded("I"), "\xC4\xB1");                     // dotless ı
        EXPECT_TRUE(unicode::containsIgnoringCase("\xC4\xB0stanbul", "istanbul"));  // İ ~ i
        EXPECT_FALSE(unicode::containsIgnoringCase("ISTANBUL", "istanbul"));
    }
    // The Turkish guard has already ended here. The same calls now give the other answers, so the
    // folding must follow the locale in force at each call and not one remembered from the first.
    DefaultLocale en("en_US");
    EXPECT_EQ(unicode::caseFolded("I"), "i");
    EXPECT_TRUE(unicode::containsIgnoringCase("ISTANBUL", "istanbul"));
}

TEST(Unicode, GraphemeCountAndFirstGraphemeFollowUserPerceivedCharacters) {
    struct Case { std::string text; std::size_t count; std::string first; };
    // A character may be many code points: the family is five joined into one, and a thumb with
    // its skin tone is two. Four regional indicators in a row pair up into two flags. A carriage
    // return with its line feed also counts as one.
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 3, "a"},
        {"\r\nx", 2, "\r\n"},
        {std::string(eCombining) + "x", 2, eCombining},
        {std::string(familyEmoji) + "!", 2, familyEmoji},
        {std::string(flagCN) + flagCN, 2, flagCN},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},  // thumbs up + skin tone
        {hangulJamo, 1, hangulJamo},
        {"\xE5\xB0\x8F\xE6\x98\x8E", 2, "\xE5\xB0\x8F"},                            // 小明
        {"\xE5\xB0\x8F", 1, "\xE5\xB0\x8F"},
        {"x\xE5\xB0\x8F", 2, "x"},
        {"\xE5\xB0\x8F\xCC\x81x", 2, "\xE5\xB0\x8F\xCC\x81"},                      // 小 with a mark
        {"a\xE2\x80\x8D", 1, "a\xE2\x80\x8D"},                                        // a, zero-width joiner
        {"\xFF" "a", 2, "\xFF"},                                                    // ill-formed byte is one character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::graphemeCount(c.text), c.count) << hex(c.text);
        // The first character is returned with its original bytes, so an ill-formed \xFF comes
        // back as it was and not as U+FFFD. Empty text gives an empty result.
        EXPECT_EQ(unicode::firstGrapheme(c.text), c.first) << hex(c.text);
    }
}

TEST(Unicode, WhitespaceCoversEverySpaceSeparatorAndLineBreak) {
    // The tab belongs with the spaces here, although it is a control character and not a space
    // separator.
    const char32_t spaces[] = {0x09, 0x20, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x202F, 0x205F, 0x3000};
    const char32_t newlines[] = {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029};
    // These include the invisible characters that are easily taken for spaces, such as the
    // zero-width space U+200B and the byte order mark U+FEFF. 0x110000 is one past the last code
    // point and must simply answer false.
    const char32_t neither[] = {'a', 0x00, 0x08, 0x0E, 0x1F, 0x180E, 0x200B, 0x200D, 0x2060, 0xFEFF, 0x110000};
    for (auto c : spaces) {
        EXPECT_TRUE(unicode::isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(unicode::isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (auto c : newlines) {
        // Line breaks count only for the wider test, whereas each space above satisfies both.
        EXPECT_FALSE(unicode::isWhitespace(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(unicode::isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
    }
    for (auto c : neither) EXPECT_FALSE(unicode::isWhitespaceOrNewline(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(Unicode, TrimmingAndBlankness) {
    struct Case { std::string text; std::string trimmed; };
    // Only the ends are trimmed, by the wider set that includes line breaks: the NEL at the end of
    // the fifth row goes too. An ill-formed byte counts as content and survives unchanged.
    const Case cases[] = {
        {"", ""},
        {"  a b  ", "a b"},
        {"\t\n a\n", "a"},
        {"\xE1\x9A\x80" "x" "\xE2\x80\x8A", "x"},                                    // U+1680 .. U+200A
        {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80\xC2\xA0\xC2\x85", ""},                // U+202F U+205F U+3000 NBSP NEL
        {"\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85"
         "\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\xA8\xE2\x80\xA9", ""},  // U+2000..U+2009, LS, PS
        {"\xE2\x80\x8B", "\xE2\x80\x8B"},                                            // zero-width space is not a space
        {" \xFF ", "\xFF"},                                                         // ill-formed bytes are kept
        {"a \xE3\x80\x80 b", "a \xE3\x80\x80 b"},                                   // inner spaces stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::trimmed(c.text), c.trimmed) << hex(c.text);
        // Blank means exactly that trimming leaves nothing, so empty text is blank, and a lone
        // zero-width space is not.
        EXPECT_EQ(unicode::isBlank(c.text), c.trimmed.empty()) << hex(c.text);
    }
}

TEST(Unicode, GraphemesSplitTextIntoUserPerceivedCharacters) {
    struct Case { std::string text; std::vector<std::string> expected; };
    // The pieces keep their order and their bytes, so a combining sequence is not composed on the
    // way out. Empty text gives no pieces, not one empty piece.
    const Case cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"a\r\nb", {"a", "\r\n", "b"}},
        {std::string("x") + eCombining + familyEmoji, {"x", eCombining, familyEmoji}},
        {std::string(flagCN) + hangulJamo, {flagCN, hangulJamo}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (auto g : unicode::graphemes(c.text)) got.emplace_back(g);
        EXPECT_EQ(got, c.expected) << hex(c.text);
        // Splitting and counting must agree on where characters end.
        EXPECT_EQ(got.size(), unicode::graphemeCount(c.text)) << hex(c.text);
    }
}

TEST(Unicode, NumericAndAlphabeticFollowTheCharacterProperties) {
    struct Case { const char* text; bool numeric; bool alphabetic; };
    // The two properties are independent: the ideograph for three has both, and a space has
    // neither. Numeric is wider than the decimal digits, since one half and a circled 3 count.
    const Case cases[] = {
        {"7", true, false},
        {"\xEF\xBC\x97", true, false},        // full-width 7
        {"\xD9\xA3", true, false},            // Arabic-Indic 3
        {"\xC2\xBD", true, false},            // one half
        {"\xE2\x91\xA2", true, false},        // circled 3
        {"\xE4\xB8\x89", true, true},         // ideograph three: a numeral and a letter
        {"\xE5\xAD\x97", false, true},        // an ideograph that is no numeral
        {"a", false, true},
        {eAcute, false, true},
        {" ", false, false},
        {"-", false, false},
        {familyEmoji, false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // Only the first code point is classified, so the family emoji is judged by the man alone.
        // Empty text must yield a value that is neither numeric nor alphabetic.
        const char32_t first = unicode::firstScalar(c.text);
        EXPECT_EQ(unicode::isNumeric(first), c.numeric) << hex(c.text);
        EXPECT_EQ(unicode::isAlphabetic(first), c.alphabetic) << hex(c.text);
    }
    // An ill-formed start reads as the replacement character; the valid a after it is not skipped
    // to.
    EXPECT_EQ(unicode::firstScalar("\xFF" "a"), U'\uFFFD');
}

TEST(Unicode, LowercasedIgnoresTheDefaultLocale) {
    DefaultLocale turkish("tr_TR");
    EXPECT_EQ(unicode::lowercased("ANN@Example.COM"), "ann@example.com");
    // The root mapping: capital I becomes a dotted i even where the locale would drop the dot.
    EXPECT_EQ(unicode::lowercased("I"), "i");
    // Letters outside ASCII are mapped too, not just A to Z.
    EXPECT_EQ(unicode::lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9"); // ÉTÉ
}
