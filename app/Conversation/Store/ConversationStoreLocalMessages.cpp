#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

void ConversationStore::deleteLocalMessage(std::int64_t messageID) {
    auto index = indexOfMessage(messageID);
    if (!index) return;
    if (localDB_) {
        try {
            localDB_->deleteLocalMessage(messageID);
        } catch (const std::exception&) {
            // Hidden on this device all the same.
        }
    }
    messages_.modify([&](auto& v) { v[*index].locallyDeleted = true; });
    // A row deleted before the server took it is not sent after a restart either.
    if (const auto& row = messages_.get()[*index]; row.owner == MessageOwner::mine && isUnsentStatus(row.status))
        journalRemove(row.clientRequestID);
    photoRetryPayloads_.erase(messageID);
    discardRichSend(messageID);
    uploadProgress_.modify([&](auto& m) { m.erase(messageID); });
    if (auto task = uploadCancelTokens_.find(messageID); task != uploadCancelTokens_.end()) {
        task->second.cancel();
        uploadCancelTokens_.erase(task);
    }
    fts_->tombstone(messageID);
}

void ConversationStore::markMessageRecalledLocally(std::int64_t messageID) {
    auto index = indexOfMessage(messageID);
    if (!index) return;
    messages_.modify([&](auto& v) {
        v[*index].text = MessageDisplayText::recalledText();
        v[*index].kind = MessageKind::system;
        v[*index].replyPreview.reset();
    });
    fts_->tombstone(messageID);
}

void ConversationStore::markMessageEditedLocally(std::int64_t messageID, const std::string& text) {
    auto index = indexOfMessage(messageID);
    if (!index) return;
    // The edit left sealed wherever the chat has a key (it fails otherwise): it is the user's own words.
    messages_.modify([&](auto& v) {
        v[*index].text = MessageDisplayText::shownText(text);
        v[*index].editedAt = now();
        v[*index].unsealed = false;
    });
    fts_->upsert(messageID, messages_.get()[*index].previewText());
}

std::optional<std::string> ConversationStore::replyPreview(std::int64_t messageID, std::int64_t conversationID) const {
    auto index = indexOfMessage(messageID);
    if (!index) return std::nullopt;
    const ChatMessage& quoted = messages_.get()[*index];
    // The server names the answered message: one of another chat is not this chat's to show.
    if (quoted.conversationID != conversationID) return std::nullopt;
    // Words the server may have written say so wherever they are quoted.
    if (quoted.unsealed && !quoted.unreadable && quoted.kind != MessageKind::system) return "[未加密] " + quoted.previewText();
    return quoted.previewText();
}

void ConversationStore::toggleFavorite(std::int64_t messageID) {
    favoriteMessageIDs_.modify([&](auto& s) {
        if (!s.erase(messageID)) s.insert(messageID);
    });
}

bool ConversationStore::isFavorite(std::int64_t messageID) const { return favoriteMessageIDs_->contains(messageID); }

std::vector<ChatMessage> ConversationStore::favoriteMessages() const {
    std::vector<ChatMessage> out;
    for (const auto& m : messages_.get())
        if (!m.locallyDeleted && favoriteMessageIDs_->contains(m.id)) out.push_back(m);
    std::stable_sort(out.begin(), out.end(), [](const ChatMessage& a, const ChatMessage& b) { return messageDisplayOrderLess(b, a); });
    return out;
}

std::vector<ChatMessage> ConversationStore::favoriteMessages(std::int64_t conversationID) const {
    auto all = favoriteMessages();
    std::erase_if(all, [&](const ChatMessage& m) { return m.conversationID != conversationID; });
    return all;
}

std::string ConversationStore::conversationTitle(std::int64_t conversationID) const {
    auto index = indexOfConversation(conversationID);
    return index ? conversations_.get()[*index].title : "未知聊天";
}

} // namespace zuno
