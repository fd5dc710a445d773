// What the store believes of what the server hands it: a message shows only under a sender its
// conversation can have, a sealed body only once, an unreadable body under the placeholder its
// chat calls for, and a peer's changed key is told in the chat.
#include <algorithm>
#include <unordered_map>

#include "app/Conversation/MessageTrust.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Messaging/MessageSeal.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

const char* const ConversationStore::peerKeyChangedNotice =
    "对方的安全密钥已更改。可能是对方重设了加密身份，也可能是有人冒充。请在聊天设置中与对方核对安全码。";

namespace {

// Who a conversation of the store may show as a sender; none for a conversation it does not know
// (or the system one), where nothing can be told. A group's are the server's list, whatever this
// device changed for itself.
std::optional<messageTrust::Senders> sendersOf(const ConversationStore& store, std::int64_t conversationID,
                                                std::int64_t me) {
    const ConversationSummary* row = store.conversation(conversationID);
    if (!row || row->kind == ConversationKind::system) return std::nullopt;
    messageTrust::Senders senders{.me = me};
    if (row->kind == ConversationKind::direct && !row->isGroup) {
        senders.peer = ConversationStore::directPeerUserID(*row);
    } else {
        senders.members = store.groupSenders(conversationID);
    }
    return senders;
}

} // namespace

bool ConversationStore::admitsSender(const ChatMessage& m) const {
    if (m.id <= 0 || !m.senderID) return true;
    const auto senders = sendersOf(*this, m.conversationID, currentUserID_.value_or(0));
    return !senders || messageTrust::maySend(*senders, *m.senderID);
}

void ConversationStore::admit(std::vector<ChatMessage>& rows) {
    // Each conversation's people are looked up once per batch.
    std::unordered_map<std::int64_t, std::optional<messageTrust::Senders>> people;
    std::erase_if(rows, [&](const ChatMessage& m) {
        if (m.id <= 0 || !m.senderID) return false;
        auto it = people.find(m.conversationID);
        if (it == people.end())
            it = people.emplace(m.conversationID, sendersOf(*this, m.conversationID, currentUserID_.value_or(0))).first;
        if (!it->second || messageTrust::maySend(*it->second, *m.senderID)) return false;
        messageTrust::noteKeptOut(localDB_.get(), &keptOutLogged_, m.id, m.conversationID, *m.senderID,
                                  messageTrust::Reason::outsider);
        return true;
    });
    for (auto& m : rows) settleUnreadable(m);
}

void ConversationStore::keepOutStrangers(std::int64_t conversationID) {
    const auto& rows = messages_.get();
    if (std::all_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.conversationID != conversationID || admitsSender(m); }))
        return;
    messages_.modify([&](auto& v) {
        std::erase_if(v, [&](const ChatMessage& m) {
            if (m.conversationID != conversationID || admitsSender(m)) return false;
            messageTrust::noteKeptOut(localDB_.get(), &keptOutLogged_, m.id, m.conversationID, *m.senderID,
                                      messageTrust::Reason::outsider);
            seenMessageIDs_.erase(m.id);
            return true;
        });
    });
    refreshConversationPreview(conversationID);
}

void ConversationStore::settleUnreadable(ChatMessage& m) const {
    if (!m.unreadable) return;
    std::optional<bool> seals;
    if (sealsConversation(m.conversationID)) seals = true;
    else if (unsealedConversations_.contains(m.conversationID)) seals = false;
    m.text = messageTrust::unreadableText(seals);
}

void ConversationStore::settleUnreadableTexts(std::int64_t conversationID) {
    const auto& rows = messages_.get();
    const bool any = std::any_of(rows.begin(), rows.end(), [&](const ChatMessage& m) {
        if (m.conversationID != conversationID || !m.unreadable) return false;
        ChatMessage settled = m;
        settleUnreadable(settled);
        return settled.text != m.text;
    });
    if (!any) return;
    messages_.modify([&](auto& v) {
        for (auto& m : v)
            if (m.conversationID == conversationID) settleUnreadable(m);
    });
    if (holdsMessages(conversationID)) refreshConversationPreview(conversationID);
}

void ConversationStore::keepReadableText(ChatMessage& incoming, const ChatMessage& held) {
    if (!incoming.unreadable || held.unreadable || held.text.empty()) return;
    incoming.text = held.text;
    incoming.unreadable = false;
}

bool ConversationStore::isReplayedSeal(const PulledMessage& row, std::int64_t conversationID, const Bytes& opened) {
    if (row.recalled || !localDB_ || opened == row.payload) return false;
    std::vector<std::int64_t> siblings;
    try {
        localDB_->noteMessageSeal(row.messageID, conversationID, MessageSeal::of({}, row.payload));
        siblings = localDB_->sealSiblings(row.messageID);
    } catch (const std::exception&) {
        return false;
    }
    if (siblings.empty()) return false;
    if (siblings.front() != row.messageID) {
        messageTrust::noteKeptOut(localDB_.get(), &keptOutLogged_, row.messageID, conversationID, row.senderID,
                                  messageTrust::Reason::replay);
        return true;
    }
    // This is the first: copies shown before it arrived leave.
    const std::unordered_set<std::int64_t> copies(siblings.begin() + 1, siblings.end());
    if (std::none_of(messages_->begin(), messages_->end(), [&](const ChatMessage& m) { return copies.contains(m.id); })) return false;
    messages_.modify([&](auto& v) {
        std::erase_if(v, [&](const ChatMessage& m) {
            if (!copies.contains(m.id)) return false;
            seenMessageIDs_.erase(m.id);
            return true;
        });
    });
    return false;
}

void ConversationStore::notePeerKey(const PeerKeyUse& use) {
    if (use.peerUserID > 0) {
        // An unconfirmed key has no code to compare.
        auto it = safetyCodes_->find(use.peerUserID);
        if (use.unconfirmed && it != safetyCodes_->end())
            safetyCodes_.modify([&](auto& codes) { codes.erase(use.peerUserID); });
        else if (!use.unconfirmed && (it == safetyCodes_->end() || it->second != use.safetyCode))
            safetyCodes_.modify([&](auto& codes) { codes[use.peerUserID] = use.safetyCode; });
    }
    if (use.changed || use.unconfirmed) showKeyNotice(use.conversationID, std::nullopt, true);
}

std::optional<std::string> ConversationStore::safetyCode(std::int64_t peerUserID) const {
    auto it = safetyCodes_->find(peerUserID);
    if (it == safetyCodes_->end()) return std::nullopt;
    return it->second;
}

} // namespace zuno
