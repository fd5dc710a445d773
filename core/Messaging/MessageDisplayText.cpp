/*
 * Decides whether stored bytes read as human text and picks what to show for them. Text is trimmed
 * and judged scalar by scalar; what passes is returned, and what fails becomes an absent value
 * that the outer methods replace with another source or a placeholder. Message bodies are then cut
 * to the display limits, while previews skip that cut. The judgement comes before the cut, so it
 * sees the whole text and not the added notice.
 */
#include "core/Messaging/MessageDisplayText.hpp"

#include <algorithm>
#include <string_view>

#include "core/Messaging/OrdinaryScalarRanges.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the scalar at s[i] and advances i; ill-formed input gives U+FFFD.
char32_t nextScalar(std::string_view s, std::size_t& i) {
    // Plain char may be signed, in which case bytes from 0x80 up would compare as negative
    // numbers.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t v = 0;
    // The smallest value that needs this many bytes. It exposes overlong forms: C0 80 decodes to
    // 0, which is below 0x80, and is refused at the end.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        v = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        v = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        v = b0 & 0x07;
        min = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte of no valid length, is skipped alone so that
        // decoding resumes at the next byte.
        ++i;
        return replacementCharacter;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) {
        // A sequence cut off by the end of the string uses up the rest and counts as one
        // replacement character.
        i = s.size();
        return replacementCharacter;
    }
    for (int k = 1; k < len; ++k) {
        unsigned char b = byte(i + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            // The byte that broke the sequence is not consumed, as it may start a scalar itself:
            // in E4 41 42 the E4 becomes U+FFFD and 41 is read next as "A".
            i += static_cast<std::size_t>(k);
            return replacementCharacter;
        }
        // Each continuation byte adds six bits: E4 BD A0 goes from 0x4 to 0x13D to 0x4F60, which
        // is "你".
        v = (v << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return replacementCharacter;
    return v;
}

// White space and line breaks, as trimmed from both ends.
bool isWhitespaceOrNewline(char32_t v) {
    return (v >= 0x09 && v <= 0x0D) || v == 0x20 || v == 0x85 || v == 0xA0 || v == 0x1680 ||
           (v >= 0x2000 && v <= 0x200A) || v == 0x2028 || v == 0x2029 || v == 0x202F || v == 0x205F ||
           v == 0x3000;
}

// Tab, line feed and carriage return are part of ordinary multi-line text, not controls.
bool isControl(char32_t v) {
    if (v == 0x09 || v == 0x0A || v == 0x0D) return false;
    return v < 0x20 || (v >= 0x7F && v <= 0x9F);
}

bool isPrivateUse(char32_t v) {
    return (v >= 0xE000 && v <= 0xF8FF) || (v >= 0xF0000 && v <= 0xFFFFD) || (v >= 0x100000 && v <= 0x10FFFD);
}

bool isOrdinaryDisplayScalar(char32_t v) {
    // Covers CJK text and emoji without a table lookup. The private use areas lie above this bound
    // too, so the caller has to refuse them separately.
    if (v >= 0x2E80) return true;
    if (v >= 0x20 && v <= 0x7E) return true;
    const auto& ranges = display_text::ordinaryScalarRanges;
    // Finds the first range that starts after v, so the one before it is the only candidate. This
    // needs the table sorted by first scalar, without overlaps. With ranges 10-20 and 30-40, the
    // value 25 is checked against 10-20 and fails on its last value.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), v,
                               [](char32_t x, const display_text::ScalarRange& r) { return x < r.first; });
    return it != ranges.begin() && v <= std::prev(it)->last;
}

std::string_view trimmed(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!isWhitespaceOrNewline(nextScalar(s, next))) break;
        begin = next;
    }
    // UTF-8 is decoded forwards only, so the end is found by remembering where the last non-space
    // scalar stopped. For two spaces, "a b" and two spaces, begin is 2 and end is 5. The result is
    // a view into the argument and must not outlive it.
    std::size_t end = begin;
    for (std::size_t i = begin; i < s.size();) {
        char32_t v = nextScalar(s, i);
        if (!isWhitespaceOrNewline(v)) end = i;
    }
    return s.substr(begin, end - begin);
}

} // namespace

std::optional<std::string> MessageDisplayText::readablePlaintext(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    std::size_t total = 0;
    std::size_t unusual = 0;
    for (std::size_t i = 0; i < t.size();) {
        char32_t v = nextScalar(t, i);
        // A single one of these rejects the whole text, whatever its length.
        if (v == replacementCharacter || isControl(v) || isPrivateUse(v)) return std::nullopt;
        ++total;
        if (!isOrdinaryDisplayScalar(v)) ++unusual;
    }
    if (total == 0) return std::nullopt;
    // Up to three scalars are accepted without a ratio, since one rare character would weigh too
    // much. Among four, one unusual scalar (0.25) passes and two (0.5) fail.
    if (total > 3 && static_cast<double>(unusual) / static_cast<double>(total) > 0.35) return std::nullopt;
    return std::string(t);
}

std::optional<std::string> MessageDisplayText::storageDecodedText(ByteView payload, std::int32_t msgType,
                                                                  ByteView nonce) {
    if (msgType != 1 || !nonce.empty()) return std::nullopt;
    if (!isValidUtf8(payload)) return std::nullopt;
    return readablePlaintext(std::string(payload.begin(), payload.end()));
}

const std::string& MessageDisplayText::encryptedPlaceholder() {
    static const std::string placeholder = "[加密消息]";
    return placeholder;
}

const std::string& MessageDisplayText::recalledText() {
    static const std::string text = "消息已撤回";
    return text;
}

const std::string& MessageDisplayText::unreadablePlaceholder() {
    static const std::string placeholder = "[无法显示的消息]";
    return placeholder;
}

bool MessageDisplayText::isKnownMessageType(std::int32_t msgType) {
    switch (msgType) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 11: return true;
    default: return false;
    }
}

std::string MessageDisplayText::shownText(std::string text) {
    // Fewer bytes than the character limit are fewer characters too (and under the byte limit):
    // the common case counts nothing.
    if (text.size() <= longestShownText) return text;
    // The pieces point into the text, so it must stay unchanged until the cut position is known.
    const auto characters = unicode::graphemes(text);
    const std::size_t length = characters.size();
    if (length <= longestShownText && text.size() <= longestShownBytes) return text;
    // Whole characters while both limits allow; one character of marks piled on a letter can be
    // longer than the byte limit alone, and is then cut inside, between two of its scalars.
    std::size_t kept = 0;
    std::size_t end = 0;
    for (const auto character : characters) {
        const auto next = static_cast<std::size_t>(character.data() + character.size() - text.data());
        // For 6,000 characters of three bytes the count stops first, at 5,000 characters and
        // 15,000 bytes. For 3,000 characters of eight bytes the byte limit does, at 2,560
        // characters.
        if (kept == longestShownText || next > longestShownBytes) break;
        end = next;
        ++kept;
    }
    if (kept == 0) {
        // The first character alone is longer than the byte limit, so this index is inside the
        // text. Stepping back over continuation bytes keeps the cut from splitting a scalar.
        end = longestShownBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    text.resize(end);
    // The notice comes on top of the limits, so the returned string can be longer than both.
    return text + "…\n（全文 " + std::to_string(length) + " 字，" +
           (kept > 0 ? "只显示前 " + std::to_string(kept) + " 字）" : std::string("只显示一部分）"));
}

std::optional<std::string> MessageDisplayText::readableText(const std::optional<std::string>& decodedText, ByteView payload,
                                                            std::int32_t msgType, ByteView nonce) {
    if (auto t = readablePlaintext(decodedText)) return shownText(std::move(*t));
    if (auto t = storageDecodedText(payload, msgType, nonce)) return shownText(std::move(*t));
    return std::nullopt;
}

std::string MessageDisplayText::displayText(const std::optional<std::string>& decodedText, ByteView payload,
                                            std::int32_t msgType, ByteView nonce, bool recalled) {
    // Checked first, so a recalled message does not show its body even when that is still
    // readable.
    if (recalled) return recalledText();
    if (auto t = readableText(decodedText, payload, msgType, nonce)) return std::move(*t);
    return encryptedPlaceholder();
}

std::string MessageDisplayText::displayPreview(const std::string& text) {
    // Blank and unreadable text both come back absent from the readability check, so blank has to
    // be told apart beforehand.
    if (trimmed(text).empty()) return std::string();
    if (auto t = readablePlaintext(text)) return *t;
    return encryptedPlaceholder();
}

std::string MessageDisplayText::conversationPreview(const std::string& summaryPreview,
                                                    const std::optional<std::string>& latestMessageText,
                                                    std::int64_t latestSenderID, std::int64_t currentUserID) {
    std::string s = displayPreview(summaryPreview);
    // A placeholder counts as no preview here, which gives the latest message's own text a chance.
    if (!s.empty() && s != encryptedPlaceholder()) return s;
    if (auto t = readablePlaintext(latestMessageText)) {
        // The check for a positive ID keeps an unset user ID of 0 from matching a sender ID of 0.
        if (currentUserID > 0 && currentUserID == latestSenderID) return "你: " + *t;
        return *t;
    }
    // Only the empty string or the placeholder gets this far.
    return s;
}

} // namespace zuno
