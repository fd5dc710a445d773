#pragma once
#include <memory>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "core/Network/DirectConversationCreating.hpp"

namespace zuno {

class ConversationStore;
struct FriendProfile;

// Opens a one-to-one chat with a contact: the store's direct row with that peer, or a new row
// for the conversation the server names, put at the top of the list. Runs on the main executor.
struct ContactChatStarter {
    ContactChatStarter() = delete;

    // Makes at most one server call, and only when no row has the contact as its peer. A server
    // failure reaches the caller unchanged and leaves the store as it was.
    // The row of a newly opened direct chat.
    static ConversationSummary newConversationRow(const ChatParticipant& contact, std::int64_t conversationID, Date now);

    static Task<ConversationSummary> startChat(ChatParticipant contact, std::shared_ptr<DirectConversationCreating> client,
                                               std::shared_ptr<ConversationStore> store);
    // From the contacts tab: titled with the friend's nickname, never the remark.
    static Task<ConversationSummary> startChat(FriendProfile friendProfile, std::shared_ptr<DirectConversationCreating> client,
                                               std::shared_ptr<ConversationStore> store);
};

} // namespace zuno
