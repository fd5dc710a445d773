/*
 * Plain value records for the conversation list and for pulled history, with no behaviour beyond
 * comparison.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// One conversation of the server's conversation list.
struct ConvSummary {
    std::int64_t conversationID = 0;
    std::string title;
    std::int64_t peerUserID = 0;
    bool isGroup = false;
    std::int32_t displayKind = 0;
    std::int64_t groupID = 0;
    std::string preview;
    std::int32_t memberCount = 0;
    std::string avatarKey;
    Date lastMessageAt;
    std::int64_t lastMessageSeq = 0;
    std::int32_t unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;
    bool isHidden = false;
    std::int64_t clearedUntilSeq = 0;
    // Compares every field, so a newly added one takes part by itself, and a changed preview or
    // unread count makes two summaries unequal.
    bool operator==(const ConvSummary&) const = default;
};

// One stored message as a history pull returns it.
struct PulledMessage {
    std::int64_t messageID = 0;
    std::int64_t seq = 0;
    std::int64_t senderID = 0;
    Date sentAt;
    std::int32_t msgType = 0;
    Bytes payload;
    bool recalled = false;
    // Absent is kept apart from any real date, the epoch included.
    std::optional<Date> editedAt;
    // Absent here, whereas ReconcilerPayloadCodec writes 0 for a draft without a parent.
    std::optional<std::int64_t> replyToMessageID;
    bool operator==(const PulledMessage&) const = default;
};

} // namespace zuno
