#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// An outgoing message before the server accepted it. Without media it goes out as a text
// (type 1); with a media payload it goes out as that payload with mediaKind (1 when absent).
struct SendDraft {
    std::string clientMsgID;
    std::int64_t conversationID = 0;
    std::string text;
    std::optional<std::int64_t> parentMessageID;
    std::optional<std::int64_t> burnAfterReadSecs;
    std::optional<Bytes> mediaPayload;
    std::optional<std::int32_t> mediaKind;

    SendDraft(std::string clientMsgID, std::int64_t conversationID, std::string text,
              std::optional<std::int64_t> parentMessageID, std::optional<std::int64_t> burnAfterReadSecs,
              std::optional<Bytes> mediaPayload = std::nullopt, std::optional<std::int32_t> mediaKind = std::nullopt)
        : clientMsgID(std::move(clientMsgID)),
          conversationID(conversationID),
          text(std::move(text)),
          parentMessageID(parentMessageID),
          burnAfterReadSecs(burnAfterReadSecs),
          mediaPayload(std::move(mediaPayload)),
          mediaKind(mediaKind) {}

    // A draft with a fresh client message id.
    static SendDraft make(std::int64_t conversationID, std::string text, std::optional<std::int64_t> parentMessageID,
                          std::optional<std::int64_t> burnAfterReadSecs,
                          std::optional<Bytes> mediaPayload = std::nullopt,
                          std::optional<std::int32_t> mediaKind = std::nullopt) {
        return SendDraft(newClientMsgID(), conversationID, std::move(text), parentMessageID, burnAfterReadSecs,
                         std::move(mediaPayload), mediaKind);
    }

    // A random UUID in canonical upper-case form (8-4-4-4-12 hex digits).
    static std::string newClientMsgID();

    // What the send puts on the wire: the message type and the payload bytes.
    std::int32_t wireMessageType() const { return mediaPayload ? mediaKind.value_or(1) : 1; }
    Bytes wirePayload() const { return mediaPayload ? *mediaPayload : Bytes(text.begin(), text.end()); }
};

} // namespace zuno
