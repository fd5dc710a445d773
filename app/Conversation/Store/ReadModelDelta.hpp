#pragma once
#include <cstdint>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ConversationSummary.hpp"

namespace zuno {

// What the read model now holds for the rows one change touched, as the store's records: the
// summary of every touched conversation still listed, every touched message still stored, and
// the ids of those that are gone (removed, or hidden from the list).
struct ReadModelDelta {
    std::vector<ConversationSummary> conversations{};
    std::vector<std::int64_t> removedConversationIDs{};
    std::vector<ChatMessage> messages{};
    std::vector<std::int64_t> removedMessageIDs{};

    bool empty() const {
        return conversations.empty() && removedConversationIDs.empty() && messages.empty() && removedMessageIDs.empty();
    }
};

} // namespace zuno
