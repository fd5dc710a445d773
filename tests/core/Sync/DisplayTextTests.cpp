/*
 * Checks how a draft settles its id, type number and payload for sending, and how stored message
 * content becomes the text of a bubble or a conversation row. The rules go by precedence, so the
 * tests are mostly tables in which an earlier source wins over a later one or an unreadable source
 * falls through to the next. The last test covers long texts, which are cut by characters or by
 * bytes, whichever limit is met first. Each test calls the functions directly, with no database or
 * server.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Messaging/SendDraft.hpp"

using namespace zuno;

namespace {
const std::string placeholder = "[加密消息]";
// An empty nonce marks a payload as not sealed. The case with a nonce of eight bytes holds
// readable text and still gets the placeholder, so the nonce decides and not the content.
const Bytes noNonce;
} // namespace

// A canonical id has 32 hex digits and four dashes, 36 characters in all, with the dashes at
// indexes 8, 13, 18 and 23. The set then shows that no two of the fifty ids were equal.
TEST(SendDraft, DefaultIdsAreFreshCanonicalUppercaseUUIDs) {
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        auto id = SendDraft::make(1, "t", std::nullopt, std::nullopt).clientMsgID;
        ASSERT_EQ(id.size(), 36u);
        for (std::size_t k = 0; k < id.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) EXPECT_EQ(id[k], '-');
            else EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[k])) || (id[k] >= 'A' && id[k] <= 'F')) << id;
        }
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);
    // An id given by the caller is kept as it is, with no check that it looks like a UUID.
    EXPECT_EQ(SendDraft("mine", 1, "t", std::nullopt, std::nullopt).clientMsgID, "mine");
}

// The draft is changed step by step: media bytes replace the text as payload at once, but the type
// number moves from 1 to 5 only when the kind is set too.
TEST(SendDraft, WireTypeAndPayload) {
    SendDraft text("a", 1, "hi", std::nullopt, std::nullopt);
    EXPECT_EQ(text.wireMessageType(), 1);
    EXPECT_EQ(text.wirePayload(), bytesOf("hi"));
    text.mediaPayload = Bytes{7, 8};
    EXPECT_EQ(text.wireMessageType(), 1); // media without a kind goes out as type 1
    EXPECT_EQ(text.wirePayload(), (Bytes{7, 8}));
    text.mediaKind = 5;
    EXPECT_EQ(text.wireMessageType(), 5);
}

// The order is recall, then decoded text if readable, then the payload if it is of type 1, has no
// nonce and is valid UTF-8, and last the placeholder. A decoded text holding just U+FFFD counts as
// unreadable, so the payload is tried next.
TEST(MessageDisplayText, BubbleTextFirstMatchWins) {
    struct Case {
        std::string name;
        std::optional<std::string> decoded;
        Bytes payload;
        std::int32_t type;
        Bytes nonce;
        bool recalled;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"recalled beats decoded text", "hello", bytesOf("hello"), 1, noNonce, true, "消息已撤回"},
        {"decoded text trimmed", "  hello \n", {}, 1, noNonce, false, "hello"},
        {"unreadable decoded falls to payload", std::string("\xEF\xBF\xBD"), bytesOf("from payload"), 1, noNonce, false,
         "from payload"},
        {"sealed payload", std::nullopt, bytesOf("abc"), 1, Bytes(8, 1), false, placeholder},
        {"other type", std::nullopt, bytesOf("abc"), 2, noNonce, false, placeholder},
        {"invalid utf8 payload", std::nullopt, Bytes{0xff, 0xfe, 0x41}, 1, noNonce, false, placeholder},
        {"multi-line text reads", std::nullopt, bytesOf("line one\nline two"), 1, noNonce, false,
         "line one\nline two"},
        {"chinese", std::nullopt, bytesOf("你好世界"), 1, noNonce, false, "你好世界"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageDisplayText::displayText(c.decoded, c.payload, c.type, c.nonce, c.recalled), c.expected)
            << c.name;
}

TEST(MessageDisplayText, PreviewAndConversationPreview) {
    EXPECT_EQ(MessageDisplayText::displayPreview("   "), "");
    EXPECT_EQ(MessageDisplayText::displayPreview(" hi "), "hi");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the b would become part of the escape.
    EXPECT_EQ(MessageDisplayText::displayPreview("a\x01" "b"), placeholder);

    struct Case {
        std::string summary;
        std::optional<std::string> latest;
        std::int64_t sender, me;
        std::string expected;
    };
    // A summary that is neither blank nor the placeholder wins. Otherwise the latest text is used,
    // trimmed, with the prefix when the sender is the user and the id is positive. With no
    // readable latest text a blank summary gives an empty row, while the placeholder stays.
    const std::vector<Case> cases = {
        {"server preview", "latest", 5, 5, "server preview"},
        {placeholder, "latest", 9, 5, "latest"},
        {placeholder, "latest", 5, 5, "你: latest"},
        {"", "  latest ", 5, 5, "你: latest"},
        {"   ", std::nullopt, 5, 5, ""},
        {"   ", std::string("\xEE\x80\x80"), 5, 5, ""},
        {placeholder, std::nullopt, 5, 5, placeholder},
        {"", "latest", 0, 0, "latest"}, // no prefix without a signed-in user
        {"", "latest", -1, -1, "latest"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageDisplayText::conversationPreview(c.summary, c.latest, c.sender, c.me), c.expected)
            << c.summary << " / " << c.latest.value_or("<none>");
}

TEST(MessageDisplayText, KnownTypesAndTheTwoPlaceholders) {
    for (std::int32_t type : {1, 2, 3, 4, 5, 9, 11}) EXPECT_TRUE(MessageDisplayText::isKnownMessageType(type)) << type;
    for (std::int32_t type : {0, 6, 7, 8, 10, 12, -1, 1 << 20}) EXPECT_FALSE(MessageDisplayText::isKnownMessageType(type)) << type;
    EXPECT_EQ(MessageDisplayText::encryptedPlaceholder(), placeholder);
    EXPECT_EQ(MessageDisplayText::unreadablePlaceholder(), "[无法显示的消息]");
}

// A text longer than the longest shown (5,000 characters or 20 KB, whichever comes first) is
// cut at a character, inside one only when its first character alone is longer than the bytes
// allowed, and says how long the whole is; the readability test still sees the whole text.
TEST(MessageDisplayText, LongTextsAreCutForDisplayWithTheirLength) {
    const std::size_t limit = MessageDisplayText::longestShownText;
    const std::size_t bytes = MessageDisplayText::longestShownBytes;
    ASSERT_EQ(bytes, 20u * 1024);
    auto repeat = [](const std::string& unit, std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    // Builds the expected closing note. The second argument is needed when the byte limit cuts
    // first, since fewer characters than the usual limit are then shown.
    auto note = [&](std::size_t length, std::size_t shown = MessageDisplayText::longestShownText) {
        return "…\n（全文 " + std::to_string(length) + " 字，只显示前 " + std::to_string(shown) + " 字）";
    };
    // Three emoji of four bytes and two joiners of three bytes: 12 + 6 = 18.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character of 18 bytes
    const std::string mark = "\u0301";                                             // a combining mark, 2 bytes
    // One letter under 200,000 marks: 400 KB, one character.
    const std::string piled = "e" + repeat(mark, 200'000);
    // 1137 families take 20,466 bytes, so 14 letters more make exactly 20,480 and a fifteenth is
    // cut: 1151 of 1152 characters are shown. In the piled case the letter leaves 20,479 bytes,
    // room for 10,239 marks of two bytes; with marks of four bytes 5,119 fit.
    const struct {
        std::string name, text, shown;
    } cases[] = {
        {"short", "hello", "hello"},
        {"exactly the limit", repeat("a", limit), repeat("a", limit)},
        {"one over", repeat("a", limit + 1), repeat("a", limit) + note(limit + 1)},
        {"chinese at the limit, three bytes each", repeat("字", limit), repeat("字", limit)},
        {"chinese over", repeat("字", limit + 7), repeat("字", limit) + note(limit + 7)},
        {"few characters, many bytes: the bytes cut first, between characters",
         "x" + repeat(family, limit), "x" + repeat(family, (bytes - 1) / 18) + note(limit + 1, 1 + (bytes - 1) / 18)},
        {"under both limits, though over 5,000 bytes", repeat(family, 1000), repeat(family, 1000)},
        {"exactly the bytes allowed", repeat(family, 1137) + repeat("a", 14), repeat(family, 1137) + repeat("a", 14)},
        {"one byte over", repeat(family, 1137) + repeat("a", 15), repeat(family, 1137) + repeat("a", 14) + note(1152, 1151)},
        {"a character longer than the bytes allowed is cut inside, between its scalars", piled,
         "e" + repeat(mark, (bytes - 1) / 2) + "…\n（全文 1 字，只显示一部分）"},
        {"whole characters before such a one stay whole", "ab" + piled, "ab" + note(3, 2)},
        {"the cut never splits a scalar (marks of four bytes)", "e" + repeat("\U0001D165", 10'000),
         "e" + repeat("\U0001D165", (bytes - 1) / 4) + "…\n（全文 1 字，只显示一部分）"},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageDisplayText::shownText(c.text), c.shown) << c.name;

    // The bubble text of a long stored text is the cut one; its search text stays whole.
    const std::string whole = repeat("读", limit * 2);
    // 10,000 characters of three bytes: the cut falls after 5,000 characters, at 15,000 bytes,
    // before the byte limit is reached.
    EXPECT_EQ(MessageDisplayText::displayText(std::nullopt, bytesOf(whole), 1, noNonce, false), repeat("读", limit) + note(limit * 2));
    EXPECT_EQ(MessageDisplayText::storageDecodedText(bytesOf(whole), 1, noNonce), whole);
    EXPECT_EQ(MessageDisplayText::readableText(std::nullopt, Bytes{0xff}, 1, noNonce), std::nullopt);
}
