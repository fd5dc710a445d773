#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Rules that turn stored message fields into text. Stateless; never instantiated.
class MessageDisplayText {
public:
    MessageDisplayText() = delete;

    // The plaintext kept beside a stored message for search: only an unsealed text message
    // (type 1, empty nonce) whose payload is valid UTF-8 and reads as human text.
    static std::optional<std::string> storageDecodedText(ByteView payload, std::int32_t msgType, ByteView nonce);

    // The text trimmed of white space when it reads as human text rather than the leftovers of
    // ciphertext decoded as text; absent otherwise.
    static std::optional<std::string> readablePlaintext(const std::optional<std::string>& text);

    // Shown for content that does not read as plaintext.
    static const std::string& encryptedPlaceholder();
    // What stands in place of a recalled message, wherever it is shown: the same words on the
    // sender's and the receiver's side, while the app runs and after a restart.
    static const std::string& recalledText();
    // Shown instead where the body is known not to be sealed (a chat without keys) or opened and
    // still cannot be shown (a message type this app does not know).
    static const std::string& unreadablePlaceholder();
    // The message types this app can show: text, photo, album, voice, video, document, location.
    static bool isKnownMessageType(std::int32_t msgType);

    // The longest text shown whole: 5,000 characters and 20 KB of UTF-8. A longer one is shown
    // cut at whichever limit comes first (inside a character only when its first character alone
    // is longer than the byte limit), followed by a line that gives the whole text's length; the
    // stored message keeps all of it.
    static constexpr std::size_t longestShownText = 5000;
    static constexpr std::size_t longestShownBytes = 20 * 1024;
    static std::string shownText(std::string text);

    // The text a readable body shows (decoded text first, then an unsealed text payload), cut to
    // the longest shown text; absent when neither reads.
    static std::optional<std::string> readableText(const std::optional<std::string>& decodedText, ByteView payload,
                                                   std::int32_t msgType, ByteView nonce);

    // Bubble text: "消息已撤回" when recalled, else readable decoded text, else the stored
    // plaintext (both cut to the longest shown text), else the placeholder.
    static std::string displayText(const std::optional<std::string>& decodedText, ByteView payload,
                                   std::int32_t msgType, ByteView nonce, bool recalled);
    // Trimmed empty text stays empty; readable text passes; anything else is the placeholder.
    static std::string displayPreview(const std::string& text);
    // The one-line preview of a conversation: the server's preview when it reads, else the latest
    // message's text ("你: " in front when the signed-in user sent it).
    static std::string conversationPreview(const std::string& summaryPreview,
                                           const std::optional<std::string>& latestMessageText,
                                           std::int64_t latestSenderID, std::int64_t currentUserID);
};

} // namespace zuno
