// Memory holds the summary of every conversation and the messages of the chats open or opened
// recently: a chat's stored messages are read in when it opens.
#include <algorithm>
#include <unordered_map>

#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

bool ConversationStore::holdsMessages(std::int64_t conversationID) const {
    return std::find(held_.begin(), held_.end(), conversationID) != held_.end();
}

void ConversationStore::openConversation(std::int64_t conversationID) {
    // The system conversation's notices are always here.
    if (conversationID == systemConversationID) return;
    checkSealing(conversationID);
    if (!holdsMessages(conversationID) && messageSource_) mergeStoredMessages(conversationID);
    noteHeld(conversationID);
}

void ConversationStore::mergeStoredMessages(std::int64_t conversationID) {
    if (!messageSource_) return;
    auto stored = messageSource_(conversationID);
    admit(stored);
    // What the store already has of the chat (unsent rows, notices, rows sent from elsewhere)
    // stays; a stored row takes the place of the held row with its id, keeping readable text
    // where the stored one shows the placeholder.
    messages_.modify([&](auto& v) {
        std::unordered_map<std::int64_t, std::size_t> heldRows;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i].conversationID == conversationID) heldRows.emplace(v[i].id, i);
        for (auto& m : stored) {
            auto held = heldRows.find(m.id);
            if (held == heldRows.end()) {
                seenMessageIDs_.insert(m.id);
                v.push_back(std::move(m));
                continue;
            }
            auto& row = v[held->second];
            keepReadableText(m, row);
            row = std::move(m);
        }
        sortInDisplayOrder(v);
    });
    refreshPendingOutgoingCount();
}

void ConversationStore::noteHeld(std::int64_t conversationID) {
    std::erase(held_, conversationID);
    held_.push_back(conversationID);
    while (held_.size() > std::max<std::size_t>(options_.heldChats, 1)) {
        const auto oldest = held_.front();
        held_.erase(held_.begin());
        releaseMessages(oldest);
    }
}

void ConversationStore::releaseMessages(std::int64_t conversationID) {
    // The system conversation's notices live only here; unsent rows, favourites and a key notice
    // stay too.
    if (conversationID == systemConversationID) return;
    const auto& favorites = favoriteMessageIDs_.get();
    messages_.modify([&](auto& v) {
        std::erase_if(v, [&](const ChatMessage& m) {
            if (m.conversationID != conversationID || isUnsentStatus(m.status) || favorites.contains(m.id) || isKeyNotice(m))
                return false;
            seenMessageIDs_.erase(m.id);
            return true;
        });
    });
    // Older pages are asked for from the newest again when the chat opens next.
    oldestSeqByConv_.erase(conversationID);
}

} // namespace zuno
