#pragma once
#include <cstdint>

namespace zuno {

// A page on the messages tab's navigation stack: a conversation by id, or the mini-program home
// the pull shelf links to.
struct ConversationListDestination {
    std::int64_t conversationID = 0;
    bool miniDiscovery = false;

    static ConversationListDestination chat(std::int64_t id) { return {id, false}; }
    static ConversationListDestination miniPrograms() { return {0, true}; }
    bool operator==(const ConversationListDestination&) const = default;
};

} // namespace zuno
