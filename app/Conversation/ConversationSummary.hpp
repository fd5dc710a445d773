#pragma once
#include <cstdint>
#include <string>

#include "app/Conversation/ConversationKind.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// One row of the conversation list, identified by `id`; equal only when every field is equal.
// Build it with designated initializers in declaration order; `id`, `kind`, `title`, `preview`,
// `lastMessageAt` and `avatarKey` are always given.
struct ConversationSummary {
    std::int64_t id = 0;
    ConversationKind kind = ConversationKind::direct;
    // The other member of a direct conversation; 0 where none is known or none applies.
    std::int64_t peerUserID = 0;
    std::string title{};
    std::string preview{};
    std::int64_t unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;
    bool isGroup = false;
    // Two members unless told otherwise.
    std::int64_t memberCount = 2;
    Date lastMessageAt{};
    // "direct:<peer id>", "direct:default", "group:work", "discussion:food" or "system:notice".
    std::string avatarKey{};
    // Empty for none.
    std::string avatarURL{};

    bool operator==(const ConversationSummary&) const = default;
};

} // namespace zuno
