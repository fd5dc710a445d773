#pragma once
#include <cstdint>
#include <string_view>

namespace zuno {

// One row of "conversation_marks": a conversation's pin and mute as the user set them on this
// device, and when this device made it. No server call carries them, so they hold over whatever
// the server's rows say.
struct DBConversationMarks {
    static constexpr std::string_view tableName = "conversation_marks";

    std::int64_t conversationId = 0;
    bool isPinned = false;
    bool isMuted = false;
    // Milliseconds since 1970 when this device made the conversation; 0 when it did not. Until
    // it has a message, the conversation stands in the list at that time.
    std::int64_t madeAtMs = 0;

    bool operator==(const DBConversationMarks&) const = default;
};

} // namespace zuno
