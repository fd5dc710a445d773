// Whether a chat's texts leave sealed, as the client's session keys say: the chat header claims
// end-to-end encryption only then.
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno {

bool ConversationStore::sealsConversation(std::int64_t conversationID) const {
    return sealedConversations_.get().contains(conversationID);
}

void ConversationStore::checkSealing(std::int64_t conversationID) {
    if (!zunoClient_ || conversationID == systemConversationID) return;
    spawnDetached(mainExecutor(),
                  withStore(weak_from_this(), [conversationID](ConversationStore& s) { return s.refreshSealing(conversationID); }),
                  "[ConversationStore] sealing");
}

Task<void> ConversationStore::refreshSealing(std::int64_t conversationID) {
    auto client = zunoClient_;
    if (!client) co_return;
    const bool sealed = co_await client->holdsSessionKey(conversationID);
    // Another client may have been attached meanwhile; its own check follows.
    if (client != zunoClient_) co_return;
    if (sealed ? sealsConversation(conversationID) : unsealedConversations_.contains(conversationID)) co_return;
    if (sealed) unsealedConversations_.erase(conversationID);
    else unsealedConversations_.insert(conversationID);
    if (sealed != sealsConversation(conversationID))
        sealedConversations_.modify([&](auto& ids) {
            if (sealed) ids.insert(conversationID);
            else ids.erase(conversationID);
        });
    settleUnreadableTexts(conversationID);
}

} // namespace zuno
