// What the store believes of what the server hands it: a message shows only under a sender its
// conversation can have, a sealed body only once and never one this device sealed under another
// name than the user's, an unreadable body under the placeholder its chat calls for, a body that
// did not open where a key is held and a message of the user's sent from elsewhere as such, and
// a peer's changed key is told in the chat.
#include <algorithm>
#include <unordered_map>

#include "app/Conversation/MessageTrust.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "core/Network/Api/ConversationRecords.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "core/Storage/MessageLedger.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

const char* const ConversationStore::peerKeyChangedNotice =
    "对方的安全密钥已更改。可能是对方重设了加密身份，也可能是有人冒充。请在聊天设置中与对方核对安全码。";
const char* const ConversationStore::peerKeyUnconfirmedNotice = "无法确认对方的安全密钥，没有发送任何消息。";

namespace {

// Who a conversation of the store may show as a sender; none for a conversation it does not know
// (or the system one), where nothing can be told. A direct chat this device sealed keeps its two
// people whatever the server lists it as now; a group's are the server's list, whatever this
// device changed for itself.
std::optional<messageTrust::Senders> sendersOf(const ConversationStore& store, std::int64_t conversationID,
                                                std::int64_t me) {
    const ConversationSummary* row = store.conversation(conversationID);
    if (!row || row->kind == ConversationKind::system) return std::nullopt;
    messageTrust::Senders senders{.me = me};
    if (auto sealed = store.sealedDirectPeer(conversationID)) {
        senders.peer = *sealed;
    } else if (row->kind == ConversationKind::direct && !row->isGroup) {
        senders.peer = ConversationStore::directPeerUserID(*row);
    } else {
        senders.members = store.groupSenders(conversationID);
    }
    return senders;
}

// Whether the conversation's people are known: a direct chat's peer, a group's member list.
bool knowsPeople(const messageTrust::Senders& senders) {
    return senders.peer ? *senders.peer > 0 : senders.members.has_value();
}

} // namespace

messageTrust::Belief ConversationStore::beliefIn(const ChatMessage& m) const {
    if (m.id <= 0 || !m.senderID) return messageTrust::Belief::believed;
    const auto senders = sendersOf(*this, m.conversationID, currentUserID_.value_or(0));
    return senders ? messageTrust::belief(*senders, *m.senderID) : messageTrust::Belief::believed;
}

bool ConversationStore::keepsOut(const ChatMessage& m, messageTrust::Belief belief) {
    switch (belief) {
    case messageTrust::Belief::believed: return false;
    case messageTrust::Belief::awaitingPeople: awaitingPeople_.insert(m.conversationID); return true;
    case messageTrust::Belief::outsider:
        messageTrust::noteKeptOut(localDB_.get(), &keptOutLogged_, m.id, m.conversationID, *m.senderID,
                                  messageTrust::Reason::outsider);
        return true;
    }
    return false;
}

void ConversationStore::admit(std::vector<ChatMessage>& rows) {
    // Each conversation's people are looked up once per batch.
    std::unordered_map<std::int64_t, std::optional<messageTrust::Senders>> people;
    std::erase_if(rows, [&](const ChatMessage& m) {
        if (m.id <= 0 || !m.senderID) return false;
        auto it = people.find(m.conversationID);
        if (it == people.end())
            it = people.emplace(m.conversationID, sendersOf(*this, m.conversationID, currentUserID_.value_or(0))).first;
        return it->second && keepsOut(m, messageTrust::belief(*it->second, *m.senderID));
    });
    for (auto& m : rows) {
        settleUnreadable(m);
        settleOwnRow(m);
    }
}

void ConversationStore::keepOutStrangers(std::int64_t conversationID) {
    const auto& rows = messages_.get();
    auto believed = [&](const ChatMessage& m) { return beliefIn(m) == messageTrust::Belief::believed; };
    if (std::all_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.conversationID != conversationID || believed(m); }))
        return;
    messages_.modify([&](auto& v) {
        std::erase_if(v, [&](const ChatMessage& m) {
            if (m.conversationID != conversationID || !keepsOut(m, beliefIn(m))) return false;
            seenMessageIDs_.erase(m.id);
            return true;
        });
    });
    refreshConversationPreview(conversationID);
}

void ConversationStore::readAgainWherePeopleCame() {
    if (awaitingPeople_.empty()) return;
    std::vector<std::int64_t> known;
    for (auto id : awaitingPeople_) {
        const auto senders = sendersOf(*this, id, currentUserID_.value_or(0));
        if (!senders || knowsPeople(*senders)) known.push_back(id);
    }
    for (auto id : known) {
        awaitingPeople_.erase(id);
        // The messages that waited are judged again as the chat's stored messages.
        if (holdsMessages(id)) {
            mergeStoredMessages(id);
            refreshConversationPreview(id);
        } else if (localDB_) {
            localDB_->postReadModelChangeAfterCommit({id}, {});
        }
    }
}

std::optional<std::int64_t> ConversationStore::sealedDirectPeer(std::int64_t conversationID) const {
    if (!localDB_) return std::nullopt;
    if (auto it = sealedDirectPeers_.find(conversationID); it != sealedDirectPeers_.end()) return it->second;
    try {
        const auto peer = localDB_->sealedDirectChatPeer(conversationID);
        sealedDirectPeers_.emplace(conversationID, peer);
        return peer;
    } catch (const std::exception&) {
        // Unread, it is asked again with the next message.
        return std::nullopt;
    }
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
    // An edit since brought a body of its own: the held text is no longer the message's.
    if (!incoming.unreadable || held.unreadable || held.text.empty() || incoming.editedAt != held.editedAt) return;
    incoming.text = held.text;
    incoming.unreadable = false;
}

bool ConversationStore::judgePulled(const PulledMessage& row, std::int64_t conversationID, const OpenedBody& body,
                                    ChatMessage& m) {
    const bool mine = currentUserID_ && *currentUserID_ == row.senderID;
    m.unsealed = !row.recalled && body.seal == OpenedBody::Seal::notOpened;
    if (!localDB_) {
        m.notFromThisDevice = mine && !sentHere_.contains(row.messageID);
        return false;
    }
    MessageLedger ledger(localDB_, currentUserID_.value_or(0));
    DBMessageTrust trust{.messageId = row.messageID, .unopened = m.unsealed};
    if (auto stored = ledger.storedMessage(row.messageID)) {
        // The id of a message this device stores: the row is that message again, its recall, or
        // an edit of it judged as one; never another message shown in its place.
        const NamedMessageFields named{.conversationId = conversationID,
                                       .senderId = row.senderID,
                                       .msgType = row.msgType,
                                       .seq = row.seq,
                                       .parentMessageId = row.replyToMessageID.value_or(0),
                                       .recalled = row.recalled,
                                       .body = !row.recalled};
        const bool newBody = !row.recalled && body.bytes != stored->payload;
        const char* reason = MessageLedger::refusedFields(*stored, named);
        if (!reason && newBody) reason = ledger.refusedBody(*stored, body);
        if (reason) {
            logLine("[MessageTrust] history row refused message=" + std::to_string(row.messageID) +
                    " conversation=" + std::to_string(conversationID) + " reason=" + reason);
            return true;
        }
        trust = newBody || row.recalled ? ledger.trustOf(row.messageID) : ledger.notePulledBody(conversationID, row.messageID, body);
    } else if (!row.recalled) {
        trust = ledger.notePulledBody(conversationID, row.messageID, body);
    } else {
        trust = ledger.trustOf(row.messageID);
    }
    std::optional<messageTrust::Reason> out;
    if (trust.repeated) out = messageTrust::Reason::replay;
    else if (trust.sealedHere && !mine) out = messageTrust::Reason::reflected;
    if (out) {
        messageTrust::noteKeptOut(localDB_.get(), &keptOutLogged_, row.messageID, conversationID, row.senderID, *out);
        return true;
    }
    // Unnoted (a failing database), a body that did not open still shows as such.
    m.unsealed = m.unsealed || trust.unopened;
    m.notFromThisDevice = mine && !trust.sealedHere && !trust.sentHere;
    return false;
}

void ConversationStore::settleOwnRow(ChatMessage& m) const {
    // With the user's database its notes decide: a send's note goes when its message came with
    // another body than the one sent.
    if (m.notFromThisDevice && !localDB_ && sentHere_.contains(m.id)) m.notFromThisDevice = false;
}

bool ConversationStore::answerFitsHeldRow(const ChatMessage& own, const ChatMessage& held) const {
    // The body is the client's to judge against what it noted; a row of another chat is never
    // this send's.
    if (held.conversationID == own.conversationID) return true;
    logLine("[MessageTrust] send answer refused message=" + std::to_string(held.id) +
            " conversation=" + std::to_string(own.conversationID) + " reason=conversation");
    return false;
}

void ConversationStore::settleAdoptedRow(ChatMessage& m) const {
    if (!localDB_) {
        settleOwnRow(m);
        return;
    }
    // Read again: the row may have been read before the send's acknowledgement was noted.
    try {
        const auto trust = localDB_->messageTrust({m.id}).front();
        m.notFromThisDevice = !trust.sealedHere && !trust.sentHere;
    } catch (const std::exception&) {
    }
}

void ConversationStore::notePeerKey(const PeerKeyUse& use) {
    // A key in use seals the chat for its peer: who it may show is read again.
    if (!use.unconfirmed) sealedDirectPeers_.erase(use.conversationID);
    if (use.peerUserID > 0) {
        // An unconfirmed key has no code to compare.
        auto it = safetyCodes_->find(use.peerUserID);
        if (use.unconfirmed && it != safetyCodes_->end())
            safetyCodes_.modify([&](auto& codes) { codes.erase(use.peerUserID); });
        else if (!use.unconfirmed && (it == safetyCodes_->end() || it->second != use.safetyCode))
            safetyCodes_.modify([&](auto& codes) { codes[use.peerUserID] = use.safetyCode; });
    }
    if (use.changed || use.unconfirmed) showKeyNotice(use.conversationID, std::nullopt, true, !use.changed);
}

std::optional<std::string> ConversationStore::safetyCode(std::int64_t peerUserID) const {
    auto it = safetyCodes_->find(peerUserID);
    if (it == safetyCodes_->end()) return std::nullopt;
    return it->second;
}

} // namespace zuno
