/*
 * Keeps the store's conversation and message lists in step with what the read model delivers. A
 * full replacement goes through replaceReadModel, which merges rows with what the store already
 * knows, carries unsent messages over and then refreshes previews; single batches go through
 * applyReplay or loadHistory. seenMessageIDs_ guards the batches against duplicates and is rebuilt
 * with each full replacement. Pointers into the current lists are used for merging and must not
 * outlive the write that replaces the list.
 */
#include <algorithm>
#include <unordered_map>

#include "app/Conversation/ConversationStore.hpp"
#include "core/Messaging/MessageDisplayText.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

namespace {

// States of a message still on its way out, which a full replacement must not lose.
bool isLocalStatus(MessageStatus s) {
    return s == MessageStatus::queued || s == MessageStatus::sending || s == MessageStatus::failed;
}

} // namespace

// Returns sorted copies, so the reply previews filled in below never reach the stored messages. A
// reply whose target is not stored stays without a preview.
std::vector<ChatMessage> ConversationStore::visibleMessages(std::int64_t conversationID) const {
    const auto& all = messages_.get();
    std::vector<ChatMessage> rows;
    for (const auto& m : all)
        if (m.conversationID == conversationID && !m.locallyDeleted) rows.push_back(m);
    std::stable_sort(rows.begin(), rows.end(), messageDisplayOrderLess);
    for (auto& row : rows) {
        if (row.replyPreview || !row.replyToMessageID) continue;
        // Any conversation, deleted rows included: a reply keeps showing what it answered.
        for (const auto& m : all) {
            if (m.id == *row.replyToMessageID) {
                row.replyPreview = m.previewText();
                break;
            }
        }
    }
    return rows;
}

// Appends messages whose id is new and indexes their preview text for search; a repeated id is
// skipped, even within one batch. Rows are added at the end unsorted, so a caller that needs
// display order sorts afterwards, as loadHistory does.
void ConversationStore::applyReplay(std::vector<ChatMessage> batch) {
    for (auto& m : batch) {
        if (!seenMessageIDs_.insert(m.id).second) continue;
        const auto id = m.id;
        // Taken before the message is moved into the list, since m is no longer usable after that.
        auto preview = m.previewText();
        messages_.modify([&](auto& v) { v.push_back(std::move(m)); });
        fts_->upsert(id, std::move(preview));
    }
    refreshPendingOutgoingCount();
}

// Expects a batch from one conversation, as only the first message's conversation is looked at.
void ConversationStore::loadHistory(std::int64_t before, std::vector<ChatMessage> batch) {
    const std::int64_t conversationID = batch.empty() ? 0 : batch.front().conversationID;
    const auto visible = visibleMessages(conversationID);
    // Set before the batch is added, so it names the row that was at the top before the older ones
    // arrived. With nothing visible it falls back to the given id.
    firstVisibleMessageID_.set(visible.empty() ? before : visible.front().id);
    applyReplay(std::move(batch));
    messages_.modify([](auto& v) { sortInDisplayOrder(v); });
}

ConversationSummary ConversationStore::mergeConversationSummary(const ConversationSummary* existing,
                                                               const ConversationSummary& incoming) const {
    // A direct row once resolved keeps its name and avatar when it comes back with placeholders;
    // everything that moves (preview, unread, pin, mute, time, members) follows the incoming row.
    if (!existing || existing->kind != ConversationKind::direct || incoming.kind != ConversationKind::direct ||
        incoming.isGroup || !isDefaultDirectTitle(incoming.title) || isDefaultDirectTitle(existing->title))
        return incoming;
    ConversationSummary merged = *existing;
    merged.preview = incoming.preview;
    merged.unreadCount = incoming.unreadCount;
    merged.isPinned = incoming.isPinned;
    merged.isMuted = incoming.isMuted;
    merged.lastMessageAt = incoming.lastMessageAt;
    merged.memberCount = incoming.memberCount;
    // These three change only when the incoming row has a real value: a default avatar key, a peer
    // id of 0 or a blank URL leaves the known one in place.
    if (!isDefaultDirectAvatar(incoming.avatarKey)) merged.avatarKey = incoming.avatarKey;
    if (incoming.peerUserID > 0) merged.peerUserID = incoming.peerUserID;
    if (!unicode::isBlank(incoming.avatarURL)) merged.avatarURL = incoming.avatarURL;
    merged.isGroup = false;
    return merged;
}

// Fills gaps in a direct row from the names and avatars known by user id. A real title or a
// non-blank avatar URL is never overwritten, and a row with no known peer comes back unchanged.
ConversationSummary ConversationStore::hydrateDirectProfile(ConversationSummary row) const {
    if (row.kind != ConversationKind::direct || row.isGroup) return row;
    const std::int64_t peer = directPeerUserID(row);
    if (peer <= 0) return row;
    row.peerUserID = peer;
    if (unicode::isBlank(row.avatarURL))
        if (auto it = directAvatarURLByUserID_.find(peer); it != directAvatarURLByUserID_.end()) row.avatarURL = it->second;
    if (isDefaultDirectTitle(row.title))
        if (auto it = directDisplayNameByUserID_.find(peer); it != directDisplayNameByUserID_.end() && !it->second.empty())
            row.title = it->second;
    return row;
}

// The new list holds exactly the incoming rows behind one system row; a current row missing from
// the input is dropped.
void ConversationStore::replaceConversations(std::vector<ConversationSummary> incoming) {
    std::unordered_map<std::int64_t, const ConversationSummary*> current;
    // These pointers lead into the stored list and are valid only until the set below, so all
    // merging happens first.
    for (const auto& row : conversations_.get()) current.emplace(row.id, &row);
    std::vector<ConversationSummary> result;
    result.reserve(incoming.size() + 1);
    result.push_back(systemConversation());
    for (const auto& row : incoming) {
        // The system row was already placed first, so one from the input would be a duplicate.
        if (row.kind == ConversationKind::system || row.id == systemConversationID) continue;
        auto it = current.find(row.id);
        result.push_back(hydrateDirectProfile(mergeConversationSummary(it == current.end() ? nullptr : it->second, row)));
    }
    conversations_.set(std::move(result));
    ensureSystemMessage();
}

// Messages are replaced as a whole: a stored one missing from the input survives only if it is
// queued, sending or failed.
void ConversationStore::replaceReadModel(std::vector<ConversationSummary> conversations, std::vector<ChatMessage> incoming) {
    {
        std::unordered_map<std::int64_t, const ConversationSummary*> current;
        for (const auto& row : conversations_.get()) current.emplace(row.id, &row);
        for (auto& row : conversations) {
            auto it = current.find(row.id);
            row = hydrateDirectProfile(mergeConversationSummary(it == current.end() ? nullptr : it->second, row));
        }
    }
    // Conversations go in before messages because the preview refresh near the end writes into the
    // new rows.
    replaceConversations(std::move(conversations));

    const auto& currentMessages = messages_.get();
    // A read-model row that still shows the placeholder keeps the readable text this store has.
    const auto& placeholder = MessageDisplayText::encryptedPlaceholder();
    if (std::any_of(incoming.begin(), incoming.end(), [&](const ChatMessage& m) { return m.text == placeholder; })) {
        std::unordered_map<std::int64_t, const ChatMessage*> byID;
        byID.reserve(currentMessages.size());
        for (const auto& m : currentMessages) byID.emplace(m.id, &m);
        for (auto& m : incoming) {
            if (m.text != placeholder) continue;
            auto it = byID.find(m.id);
            if (it != byID.end() && !it->second->text.empty() && it->second->text != placeholder) m.text = it->second->text;
        }
    }

    std::vector<const ChatMessage*> localRows;
    for (const auto& m : currentMessages)
        if (isLocalStatus(m.status)) localRows.push_back(&m);
    if (!localRows.empty()) {
        std::unordered_set<std::int64_t> incomingIDs;
        incomingIDs.reserve(incoming.size());
        for (const auto& m : incoming) incomingIDs.insert(m.id);
        // Copied while the old list still stands. If the input has the same id, its version wins
        // and the local one is not added.
        for (const auto* m : localRows)
            if (!incomingIDs.contains(m->id)) incoming.push_back(*m);
    }

    // The welcome notice joins before the list is sorted and stored, so the large list is
    // never copied to grow by one.
    addWelcomeIfMissing(incoming);
    sortInDisplayOrder(incoming);
    // Collected before the list is moved away. Replacing the old set lets a message that was
    // dropped here be accepted again by a later applyReplay.
    std::unordered_set<std::int64_t> seen;
    seen.reserve(incoming.size());
    for (const auto& m : incoming) seen.insert(m.id);
    messages_.set(std::move(incoming));
    seenMessageIDs_ = std::move(seen);
    refreshConversationPreviewsFromVisibleMessages();
    ensureSystemMessage();
    refreshPendingOutgoingCount();
}

// A conversation without a visible message keeps the preview it has, and the system row is left
// alone.
void ConversationStore::refreshConversationPreviewsFromVisibleMessages() {
    // The last visible message of every conversation, found in one pass.
    std::unordered_map<std::int64_t, const ChatMessage*> last;
    for (const auto& m : messages_.get()) {
        if (m.locallyDeleted) continue;
        auto [it, inserted] = last.emplace(m.conversationID, &m);
        // Of equal ids the later stored one is last, as in the sorted list.
        if (!inserted && !messageDisplayOrderLess(m, *it->second)) it->second = &m;
    }
    // Every preview in one write: one change announcement however many rows change.
    std::vector<std::pair<std::size_t, std::string>> previews;
    const auto& rows = conversations_.get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == systemConversationID) continue;
        auto it = last.find(rows[i].id);
        if (it == last.end()) continue;
        const ChatMessage& m = *it->second;
        // Indexes, not pointers, are kept for the write below. Own messages get a prefix, so "ok"
        // is shown as "你: ok".
        previews.emplace_back(i, m.owner == MessageOwner::mine ? "你: " + m.previewText() : m.previewText());
    }
    if (previews.empty()) return;
    conversations_.modify([&](auto& v) {
        for (auto& [i, preview] : previews) v[i].preview = std::move(preview);
    });
}

// Also true for an empty list, since all_of holds when there is nothing to check.
bool ConversationStore::hasOnlySystemConversation() const {
    const auto& rows = conversations_.get();
    return std::all_of(rows.begin(), rows.end(), [](const ConversationSummary& r) { return r.kind == ConversationKind::system; });
}

} // namespace zuno
