/*
 * Finds or creates the direct conversation row for a contact. The friend overload reduces a
 * profile to a ChatParticipant and hands over to the participant overload, which looks in the
 * store first and asks the server only on a miss, then stores and returns the new row.
 */
#include "app/Conversation/ContactChatStarter.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Me/MeModels.hpp"

namespace zuno {

// Fills a fresh row without touching the store. The avatar key is derived from the peer, so
// contact 42 gets "direct:42", and the two members are the user and that peer.
ConversationSummary ContactChatStarter::newConversationRow(const ChatParticipant& contact, std::int64_t conversationID, Date now) {
    return ConversationSummary{.id = conversationID,
                               .kind = ConversationKind::direct,
                               .peerUserID = contact.id,
                               .title = contact.nickname,
                               .preview = "可以开始安全聊天",
                               .unreadCount = 0,
                               .isPinned = false,
                               .isMuted = false,
                               .isGroup = false,
                               .memberCount = 2,
                               .lastMessageAt = now,
                               .avatarKey = "direct:" + std::to_string(contact.id),
                               .avatarURL = contact.avatarURL};
}

Task<ConversationSummary> ContactChatStarter::startChat(ChatParticipant contact,
                                                        std::shared_ptr<DirectConversationCreating> client,
                                                        std::shared_ptr<ConversationStore> store) {
    // Found by peer id, never by title: two contacts may share a nickname.
    if (auto existing = store->directConversation(contact.id)) co_return *existing;

    const std::int64_t conversationID = co_await client->createDirectConversation(contact.id);
    // The clock is read after the wait, so lastMessageAt is the time the row is made, not the time
    // of the request.
    auto row = newConversationRow(contact, conversationID, store->now());
    // The list as it is after the wait: a row the read model added meanwhile is merged in place.
    store->upsertConversation(row, true);
    // This is the row as built here, not the store's copy, which may have been merged with an
    // existing one.
    co_return row;
}

Task<ConversationSummary> ContactChatStarter::startChat(FriendProfile friendProfile,
                                                        std::shared_ptr<DirectConversationCreating> client,
                                                        std::shared_ptr<ConversationStore> store) {
    ChatParticipant contact{friendProfile.id, friendProfile.nickname, friendProfile.zunoID, friendProfile.avatarURL, false, false};
    co_return co_await startChat(std::move(contact), std::move(client), std::move(store));
}

} // namespace zuno
