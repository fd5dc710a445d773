#pragma once
#include <cstdint>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Turns a message body into the row's kind, text and media or location fields: a media payload
// of kind 2, 3, 4, 5 or 9, else a location, else text by the display-text rules (the
// placeholder for anything unreadable, so sealed bytes never show as text, and the row marked
// unreadable; a message type this app does not know reads "[无法显示的消息]").
void applyMessagePayload(ChatMessage& row, ByteView payload, std::int32_t msgType);

} // namespace zuno
