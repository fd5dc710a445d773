#pragma once
#include <cstdint>
#include <string_view>

namespace zuno {

// One row of "conversation_marks": a conversation's pin and mute as the user set them on this
// device. No server call carries them, so they hold over whatever the server's rows say.
struct DBConversationMarks {
    static constexpr std::string_view tableName = "conversation_marks";

    std::int64_t conversationId = 0;
    bool isPinned = false;
    bool isMuted = false;

    bool operator==(const DBConversationMarks&) const = default;
};

} // namespace zuno
