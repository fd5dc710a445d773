#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"

namespace zuno {

class ConversationStore;
class LocalDatabase;
struct ConvSummary;
struct DBConversation;
struct DBMessage;
struct FriendSummary;

// How the session turns the local read model and the server's lists into the conversation
// store's records.
struct ConversationFeed {
    ConversationFeed() = delete;

    // One stored conversation and its latest stored message as a row.
    static ConversationSummary conversationSummary(const DBConversation& row, const std::optional<DBMessage>& latestMessage,
                                                   std::int64_t currentUserID);
    // One stored message; media are not decoded here, a row shows its display text.
    static ChatMessage chatMessage(const DBMessage& row, std::int64_t currentUserID);
    // Every visible conversation (the newest 200 messages of each) into the store, in one call.
    // Answers how many conversations and messages it handed over; throws the database's errors
    // without touching the store.
    static std::pair<std::size_t, std::size_t> reload(LocalDatabase& database, ConversationStore& store,
                                                      std::int64_t currentUserID);

    // A friend of the server's list as a direct chat's participant.
    static ChatParticipant participant(const FriendSummary& friendSummary, const std::string& authBaseURL);
    // One conversation of the server's list; `latestMessage` is its newest stored message.
    static ConversationSummary serverSummary(const ConvSummary& conversation,
                                             const std::map<std::int64_t, ChatParticipant>& participants,
                                             const std::optional<DBMessage>& latestMessage, std::int64_t currentUserID);
};

} // namespace zuno
