// A direct chat's key notice: put into the chat when its peer's key changed or could not be
// confirmed (each told in its own words), kept in the user's database so a restart shows it
// again, and gone once the person has looked at the chat's safety code.
#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Store/KeptRowsRead.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

bool ConversationStore::showsKeyNotice(std::int64_t conversationID) const {
    // A notice whose row went with a cleared history shows no more.
    auto it = keyNoticeRows_.find(conversationID);
    return it != keyNoticeRows_.end() && indexOfMessage(it->second).has_value();
}

void ConversationStore::showKeyNotice(std::int64_t conversationID, std::optional<Date> noticedAt, bool live, bool unconfirmed) {
    const char* text = unconfirmed ? peerKeyUnconfirmedNotice : peerKeyChangedNotice;
    const Date at = noticedAt.value_or(now());
    if (showsKeyNotice(conversationID)) {
        // A change tells more than a key that could not be had; nothing replaces a change.
        const auto index = indexOfMessage(keyNoticeRows_[conversationID]);
        if (unconfirmed || messages_.get()[*index].text == peerKeyChangedNotice) return;
        messages_.modify([&](auto& v) { v[*index].text = text; });
        fts_->upsert(messages_.get()[*index].id, text);
        if (live) updateConversationPreview(conversationID, text, at);
        return;
    }
    // A local id, so a notice never takes an id a server message may carry later.
    ChatMessage notice{.id = nextLocalID(),
                       .conversationID = conversationID,
                       .kind = MessageKind::system,
                       .owner = MessageOwner::other,
                       .status = MessageStatus::sent,
                       .text = text,
                       .sentAt = at,
                       // Where a notice read back stood among the messages was not kept: it
                       // follows them, as the notice the person has still to look at.
                       .standsAfter = live ? newNoticePlace(conversationID) : std::nullopt};
    keyNoticeRows_[conversationID] = notice.id;
    applyReplay({std::move(notice)});
    if (live) updateConversationPreview(conversationID, text, at);
}

bool ConversationStore::isKeyNotice(const ChatMessage& m) const {
    if (m.kind != MessageKind::system) return false;
    auto it = keyNoticeRows_.find(m.conversationID);
    return it != keyNoticeRows_.end() && it->second == m.id;
}

void ConversationStore::restoreKeyNotices() {
    if (!localDB_) return;
    const auto notices = readKeptRows("key notices", [&] { return localDB_->keyNotices(); });
    if (!notices) return;
    for (const auto& n : *notices) showKeyNotice(n.conversationId, Date::fromMilliseconds(n.noticedAtMs), false, n.unconfirmed);
}

void ConversationStore::acknowledgeKeyNotice(std::int64_t conversationID) {
    auto entry = keyNoticeRows_.find(conversationID);
    if (entry == keyNoticeRows_.end()) return;
    if (localDB_) {
        try {
            localDB_->dropKeyNotice(conversationID);
        } catch (const std::exception& e) {
            // Still kept: it shows again after a restart, and goes when the code is looked at then.
            logLine("[ConversationStore] could not drop a key notice: " + escapeForLog(e.what()));
            return;
        }
    }
    const std::int64_t id = entry->second;
    keyNoticeRows_.erase(entry);
    if (!indexOfMessage(id)) return;
    messages_.modify([&](auto& v) { std::erase_if(v, [&](const ChatMessage& m) { return m.id == id; }); });
    seenMessageIDs_.erase(id);
    fts_->tombstone(id);
}

} // namespace zuno
