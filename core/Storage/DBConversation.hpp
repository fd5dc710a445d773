/*
 * A plain value for one stored conversation, with each field at zero, empty or false until filled.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// One row of "conversations".
struct DBConversation {
    static constexpr std::string_view tableName = "conversations";

    std::int64_t conversationId = 0;
    std::int32_t convType = 0;
    std::int64_t peerUserId = 0;
    std::int64_t groupId = 0;
    std::string lastMessagePreview;
    std::int64_t lastMessageAtMs = 0;
    std::int32_t unreadCount = 0;
    std::string title;
    bool isPinned = false;
    std::int64_t pinnedAtMs = 0;
    bool isMuted = false;
    bool isHidden = false;
    std::int64_t lastMessageSeq = 0;
    std::int64_t clearedUntilSeq = 0;

    // Compares every field, so two rows that differ only in unreadCount are unequal.
    bool operator==(const DBConversation&) const = default;
};

} // namespace zuno
