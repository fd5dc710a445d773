/*
 * Checks the two steps that decide which message text may be stored for searching.
 * readablePlaintext trims a string and gives nothing if it looks like noise or broken text.
 * storageDecodedText starts from payload bytes and also looks at the message type and the nonce.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Messaging/MessageDisplayText.hpp"

namespace zuno {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// An expected nullopt means that the input is rejected as a whole, not shortened or repaired.
struct ReadableCase {
    const char* name;
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

TEST(StoredSearchText, ReadablePlaintextSeparatesHumanTextFromDecodedCiphertext) {
    // Used to probe the limit on unusual characters: 7 of 20 (35%) pass and 8 of 20 (40%) fail.
    // Two of four fail as well, yet three pass although all are unusual, so very short text is
    // treated more mildly.
    const std::string box = "\xE2\x94\x80";  // U+2500, neither letter nor emoji: unusual
    // Some literals are split before "cd" because c and d are hex digits and would otherwise be
    // read as part of the \x escape.
    const ReadableCase cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"trimmed word", "  word \n", "word"},
        {"only spaces", "   \t ", std::nullopt},
        {"empty", "", std::nullopt},
        {"replacement character", "ab\xEF\xBF\xBD" "cd", std::nullopt},
        {"C0 control", "ab\x01" "cd", std::nullopt},
        {"C1 control", "ab\xC2\x85" "cd", std::nullopt},
        {"DEL", "ab\x7F" "cd", std::nullopt},
        {"private use", "ab\xEE\x80\x80" "cd", std::nullopt},
        {"supplementary private use", "ab\xF3\xB0\x80\x80", std::nullopt},
        {"ill-formed UTF-8", "ab\xC3" "cd", std::nullopt},
        {"two lines", "line one\nline two", "line one\nline two"},
        {"tab and CRLF inside", "a\tb\r\nc", "a\tb\r\nc"},
        {"three unusual scalars", repeat(box, 3), repeat(box, 3)},
        {"two of four unusual", "ab" + repeat(box, 2), std::nullopt},
        {"seven of twenty unusual", repeat("a", 13) + repeat(box, 7), repeat("a", 13) + repeat(box, 7)},
        {"eight of twenty unusual", repeat("a", 12) + repeat(box, 8), std::nullopt},
        {"Chinese", "你好，世界", "你好，世界"},
        {"emoji", "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xE2\x9D\xA4\xEF\xB8\x8F ok", "\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xE2\x9D\xA4\xEF\xB8\x8F ok"},
        {"Greek and Cyrillic letters", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xD0\xBC\xD0\xB8\xD1\x80", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xD0\xBC\xD0\xB8\xD1\x80"},
        {"ideographic space trimmed", "\xE3\x80\x80hi\xE3\x80\x80", "hi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageDisplayText::readablePlaintext(c.input), c.expected);
    }
}

TEST(StoredSearchText, OnlyUnsealedTextMessagesKeepSearchText) {
    const Bytes text = bytesOf("  meet at noon  ");
    EXPECT_EQ(MessageDisplayText::storageDecodedText(text, 1, Bytes{}), "meet at noon");
    // The same text and type as above, but a nonce is present, which is enough to withhold the
    // text.
    EXPECT_EQ(MessageDisplayText::storageDecodedText(text, 1, Bytes(8, 0)), std::nullopt);
    EXPECT_EQ(MessageDisplayText::storageDecodedText(text, 2, Bytes{}), std::nullopt);
    // The byte 0xFF cannot occur in UTF-8, so decoding fails before readability matters.
    EXPECT_EQ(MessageDisplayText::storageDecodedText(Bytes{0x61, 0xFF, 0x62}, 1, Bytes{}), std::nullopt);
    EXPECT_EQ(MessageDisplayText::storageDecodedText(Bytes{}, 1, Bytes{}), std::nullopt);
    // Random bytes that happen to be valid UTF-8 but read as noise.
    EXPECT_EQ(MessageDisplayText::storageDecodedText(bytesOf("\xC2\xA7\xC2\xB6\xC3\x97\xC2\xA4\xC2\xB1zz"), 1, Bytes{}),
              std::nullopt);
}

} // namespace
} // namespace zuno
