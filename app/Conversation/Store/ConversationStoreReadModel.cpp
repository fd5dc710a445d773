#include <algorithm>
#include <unordered_map>

#include "app/Conversation/MessageTrust.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

namespace {

// A conversation's preview from its last message.
std::string previewLine(const ChatMessage& m) { return m.owner == MessageOwner::mine ? m.ownPreview(m.previewText()) : m.previewText(); }

// A body that did not open where the chat has a key may be the server's own words, and one of the
// user's that this device did not send may not be theirs: neither stands for the chat in its
// preview.
bool speaksForChat(const ChatMessage& m) {
    return !m.locallyDeleted && !m.unsealed && !(m.notFromThisDevice && m.owner == MessageOwner::mine);
}

// The read model holds no member count: a multi-person row read from it keeps the count this
// store has from the server's list or its own member list.
void keepMemberCount(const ConversationSummary* existing, ConversationSummary& incoming) {
    if (existing && existing->kind != ConversationKind::direct && incoming.kind != ConversationKind::direct)
        incoming.memberCount = existing->memberCount;
}

} // namespace

std::vector<const ChatMessage*> ConversationStore::visibleMessageRows(std::int64_t conversationID) const {
    return visibleRows(conversationID);
}

const std::vector<const ChatMessage*>& ConversationStore::visibleRows(std::int64_t conversationID) const {
    auto& cache = visibleRows_;
    const auto& all = messages_.get();
    if (cache.built && cache.conversationID == conversationID && cache.version == messages_.version()) return cache.rows;
    cache.rows.clear();
    cache.places.clear();
    cache.maxSeq = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const ChatMessage& m = all[i];
        if (m.conversationID != conversationID || m.locallyDeleted) continue;
        cache.rows.push_back(&m);
        cache.places.push_back(i);
        cache.maxSeq = std::max(cache.maxSeq, m.seq);
    }
    // The list is kept in display order: sorting is seldom needed.
    auto less = [](const ChatMessage* a, const ChatMessage* b) { return messageDisplayOrderLess(*a, *b); };
    if (!std::is_sorted(cache.rows.begin(), cache.rows.end(), less)) {
        std::stable_sort(cache.rows.begin(), cache.rows.end(), less);
        cache.places.clear();
    }
    cache.conversationID = conversationID;
    cache.version = messages_.version();
    cache.built = true;
    return cache.rows;
}

void ConversationStore::noteMessageInserted(std::size_t at) {
    const auto& all = messages_.get();
    const auto version = messages_.version();
    messagePositions_.noteInserted(all, version, at);
    auto& cache = visibleRows_;
    // Only a cache current before this write, whose rows sat in list order, can follow it.
    if (!cache.built || cache.version + 1 != version || at >= all.size() || cache.places.size() != cache.rows.size()) {
        cache.built = false;
        return;
    }
    auto from = std::lower_bound(cache.places.begin(), cache.places.end(), at);
    for (auto it = from; it != cache.places.end(); ++it) ++*it;
    const ChatMessage& added = all[at];
    if (added.conversationID == cache.conversationID && !added.locallyDeleted) {
        cache.places.insert(from, at);
        cache.maxSeq = std::max(cache.maxSeq, added.seq);
    }
    // The list may have moved as it grew: the rows are found again from their places.
    cache.rows.resize(cache.places.size());
    for (std::size_t i = 0; i < cache.places.size(); ++i) cache.rows[i] = &all[cache.places[i]];
    cache.version = version;
}

std::optional<std::string> ConversationStore::replyPreview(const ChatMessage& reply) const {
    if (reply.replyPreview) return reply.replyPreview;
    if (!reply.replyToMessageID) return std::nullopt;
    return replyPreview(*reply.replyToMessageID, reply.conversationID);
}

std::vector<ChatMessage> ConversationStore::visibleMessages(std::int64_t conversationID) const {
    std::vector<ChatMessage> rows;
    const auto refs = visibleMessageRows(conversationID);
    rows.reserve(refs.size());
    for (const ChatMessage* m : refs) {
        rows.push_back(*m);
        if (!m->replyPreview && m->replyToMessageID) rows.back().replyPreview = replyPreview(*m);
    }
    return rows;
}

void ConversationStore::applyReplay(std::vector<ChatMessage> batch) {
    admit(batch);
    for (auto& m : batch) {
        if (!seenMessageIDs_.insert(m.id).second) continue;
        const auto id = m.id;
        // Words the server may have written are not found by search.
        std::optional<std::string> preview;
        if (!m.unsealed) preview = m.previewText();
        messages_.modify([&](auto& v) { v.push_back(std::move(m)); });
        // Put in at the end: an index of positions current before stays current.
        messagePositions_.noteInserted(messages_.get(), messages_.version(), messages_.get().size() - 1);
        if (preview) fts_->upsert(id, std::move(*preview));
    }
    refreshPendingOutgoingCount();
}

void ConversationStore::loadHistory(std::int64_t before, std::vector<ChatMessage> batch) {
    const std::int64_t conversationID = batch.empty() ? 0 : batch.front().conversationID;
    const auto visible = visibleMessages(conversationID);
    firstVisibleMessageID_.set(visible.empty() ? before : visible.front().id);
    applyReplay(std::move(batch));
    messages_.modify([](auto& v) { sortInDisplayOrder(v); });
}

ConversationSummary ConversationStore::mergeConversationSummary(const ConversationSummary* existing,
                                                               const ConversationSummary& incoming) const {
    ConversationSummary merged = mergedServerFacts(existing, incoming);
    // A conversation with no message yet has no time on the server: it keeps the one it has here
    // (a group made on this device stands where it was made).
    if (existing && merged.lastMessageAt.timeIntervalSince1970() <= 0 && existing->lastMessageAt.timeIntervalSince1970() > 0)
        merged.lastMessageAt = existing->lastMessageAt;
    applyDeviceMarks(merged);
    return merged;
}

ConversationSummary ConversationStore::mergedServerFacts(const ConversationSummary* existing, const ConversationSummary& incoming) {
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
    if (!isDefaultDirectAvatar(incoming.avatarKey)) merged.avatarKey = incoming.avatarKey;
    if (incoming.peerUserID > 0) merged.peerUserID = incoming.peerUserID;
    if (!unicode::isBlank(incoming.avatarURL)) merged.avatarURL = incoming.avatarURL;
    merged.isGroup = false;
    return merged;
}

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

void ConversationStore::noteConversationAdded(std::int64_t id) {
    addedConversations_.emplace_back(conversations_.version(), id);
    if (addedConversations_.size() > 64) addedConversations_.pop_front();
}

void ConversationStore::replaceConversationsListedAt(std::vector<ConversationSummary> incoming, std::uint64_t listedAt) {
    for (const auto& [at, id] : addedConversations_) {
        if (at <= listedAt) continue;
        const ConversationSummary* row = conversation(id);
        if (!row || std::any_of(incoming.begin(), incoming.end(), [id](const ConversationSummary& c) { return c.id == id; }))
            continue;
        incoming.push_back(*row);
    }
    replaceConversations(std::move(incoming));
}

void ConversationStore::replaceConversations(std::vector<ConversationSummary> incoming) {
    std::unordered_map<std::int64_t, const ConversationSummary*> current;
    for (const auto& row : conversations_.get()) current.emplace(row.id, &row);
    std::vector<ConversationSummary> result;
    result.reserve(incoming.size() + 1);
    result.push_back(systemConversation());
    std::unordered_set<std::int64_t> listed;
    for (const auto& row : incoming) {
        if (row.kind == ConversationKind::system || row.id == systemConversationID) continue;
        auto it = current.find(row.id);
        result.push_back(hydrateDirectProfile(mergeConversationSummary(it == current.end() ? nullptr : it->second, row)));
        listed.insert(row.id);
    }
    // A server need not list a group the user left: its row stays here all the same.
    if (!leftGroupIDs_->empty())
        for (const auto& row : conversations_.get())
            if (leftGroupIDs_->contains(row.id) && !listed.contains(row.id)) result.push_back(row);
    conversations_.set(std::move(result));
    ensureSystemMessage();
    readAgainWherePeopleCame();
}

void ConversationStore::replaceReadModel(std::vector<ConversationSummary> conversations, std::vector<ChatMessage> incoming,
                                         std::optional<std::vector<std::int64_t>> covered) {
    {
        std::unordered_map<std::int64_t, const ConversationSummary*> current;
        for (const auto& row : conversations_.get()) current.emplace(row.id, &row);
        for (auto& row : conversations) {
            auto it = current.find(row.id);
            const ConversationSummary* existing = it == current.end() ? nullptr : it->second;
            keepMemberCount(existing, row);
            row = hydrateDirectProfile(mergeConversationSummary(existing, row));
        }
    }
    replaceConversations(std::move(conversations));

    // What the given messages replace: the messages of every conversation, or of the covered ones
    // this store still holds (a chat let go meanwhile stays let go).
    std::unordered_set<std::int64_t> replaced;
    if (covered) {
        for (auto id : *covered)
            if (holdsMessages(id)) replaced.insert(id);
        std::erase_if(incoming, [&](const ChatMessage& m) { return !replaced.contains(m.conversationID); });
        // A held chat no longer listed is held no more.
        std::erase_if(held_, [&](std::int64_t id) { return replaced.contains(id) && !indexOfConversation(id); });
    }
    auto isReplaced = [&](std::int64_t conversationID) { return !covered || replaced.contains(conversationID); };

    admit(incoming);
    const auto& currentMessages = messages_.get();
    // A read-model row that still shows the placeholder keeps the readable text this store has.
    if (std::any_of(incoming.begin(), incoming.end(), [&](const ChatMessage& m) { return m.unreadable; })) {
        std::unordered_map<std::int64_t, const ChatMessage*> byID;
        byID.reserve(currentMessages.size());
        for (const auto& m : currentMessages) byID.emplace(m.id, &m);
        for (auto& m : incoming) {
            if (!m.unreadable) continue;
            if (auto it = byID.find(m.id); it != byID.end()) keepReadableText(m, *it->second);
        }
    }

    // Kept: this store's unsent rows the read model does not hold yet, the key-change notices,
    // and every row of a conversation the given messages do not replace.
    std::vector<const ChatMessage*> keptRows;
    for (const auto& m : currentMessages)
        if (isUnsentStatus(m.status) || isKeyNotice(m) || !isReplaced(m.conversationID))
            keptRows.push_back(&m);
    if (!keptRows.empty()) {
        std::unordered_set<std::int64_t> incomingIDs;
        incomingIDs.reserve(incoming.size());
        for (const auto& m : incoming) incomingIDs.insert(m.id);
        for (const auto* m : keptRows)
            if (!incomingIDs.contains(m->id)) incoming.push_back(*m);
    }

    // The welcome notice joins before the list is sorted and stored, so the large list is
    // never copied to grow by one.
    addWelcomeIfMissing(incoming);
    sortInDisplayOrder(incoming);
    std::unordered_set<std::int64_t> seen;
    seen.reserve(incoming.size());
    for (const auto& m : incoming) seen.insert(m.id);
    // Without `covered` the store now holds the messages of every conversation it was given.
    if (!covered) {
        std::unordered_set<std::int64_t> holding(held_.begin(), held_.end());
        for (const auto& m : incoming)
            if (m.conversationID != systemConversationID && holding.insert(m.conversationID).second) held_.push_back(m.conversationID);
    }
    messages_.set(std::move(incoming));
    seenMessageIDs_ = std::move(seen);
    refreshConversationPreviewsFromVisibleMessages();
    ensureSystemMessage();
    refreshPendingOutgoingCount();
}

void ConversationStore::applyReadModelDelta(ReadModelDelta delta) {
    // Conversations whose preview follows their held messages afterwards.
    std::vector<std::int64_t> touched;
    auto touch = [&](std::int64_t conversationID) {
        if (std::find(touched.begin(), touched.end(), conversationID) == touched.end()) touched.push_back(conversationID);
    };

    if (!delta.removedConversationIDs.empty()) {
        const std::unordered_set<std::int64_t> gone(delta.removedConversationIDs.begin(), delta.removedConversationIDs.end());
        conversations_.modify([&](auto& v) {
            std::erase_if(v, [&](const ConversationSummary& c) { return c.id != systemConversationID && gone.contains(c.id); });
        });
        // As a reload would: the conversation's messages go with it, its unsent rows stay.
        messages_.modify([&](auto& v) {
            std::erase_if(v, [&](const ChatMessage& m) {
                if (!gone.contains(m.conversationID) || isUnsentStatus(m.status)) return false;
                seenMessageIDs_.erase(m.id);
                return true;
            });
        });
        std::erase_if(held_, [&](std::int64_t id) { return gone.contains(id); });
        for (auto id : gone) oldestSeqByConv_.erase(id);
    }

    for (auto& row : delta.conversations) {
        if (row.kind == ConversationKind::system || row.id == systemConversationID) continue;
        const auto index = indexOfConversation(row.id);
        const ConversationSummary* existing = index ? &conversations_.get()[*index] : nullptr;
        keepMemberCount(existing, row);
        auto merged = hydrateDirectProfile(mergeConversationSummary(existing, row));
        if (!index) {
            conversations_.modify([&](auto& v) { v.push_back(std::move(merged)); });
            noteConversationsTouched({row.id});
            noteConversationAdded(row.id);
        } else if (conversations_.get()[*index] != merged) {
            modifyConversationRow(*index, [&](ConversationSummary& r) { r = std::move(merged); });
        }
        touch(row.id);
    }

    for (auto id : delta.removedMessageIDs) {
        const auto index = indexOfMessage(id);
        if (!index) continue;
        touch(messages_.get()[*index].conversationID);
        messages_.modify([&](auto& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(*index)); });
        seenMessageIDs_.erase(id);
    }

    // Only one's own messages and removals can change how many of one's own are still going out.
    const bool pendingMayChange = !delta.removedConversationIDs.empty() || !delta.removedMessageIDs.empty() ||
                                  std::any_of(delta.messages.begin(), delta.messages.end(),
                                              [](const ChatMessage& m) { return m.owner == MessageOwner::mine; });
    bool unordered = false;
    // Conversations not held whose summary was read with a message now kept out.
    std::vector<std::int64_t> summariesToReread;
    for (auto& m : delta.messages) {
        const auto index = indexOfMessage(m.id);
        const bool held = index || holdsMessages(m.conversationID);
        // Every message is judged, held or not: one kept out must not speak for its chat either.
        if (keepsOut(m, beliefIn(m))) {
            if (index) {
                messages_.modify([&](auto& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(*index)); });
                seenMessageIDs_.erase(m.id);
            }
            if (held) touch(m.conversationID);
            else if (std::find(summariesToReread.begin(), summariesToReread.end(), m.conversationID) == summariesToReread.end())
                summariesToReread.push_back(m.conversationID);
            continue;
        }
        if (!held) continue;
        touch(m.conversationID);
        settleUnreadable(m);
        settleOwnRow(m);
        if (index) {
            // A read-model row that still shows the placeholder keeps the readable text this store has.
            keepReadableText(m, messages_.get()[*index]);
            // A row shown as it arrived and now read back as kept changes nothing on the screen.
            if (messages_.get()[*index] != m) messages_.modify([&](auto& v) { v[*index] = std::move(m); });
        } else {
            seenMessageIDs_.insert(m.id);
            InsertedRow put{};
            messages_.modify([&](auto& v) { put = insertInDisplayOrder(v, std::move(m)); });
            if (put.ordered) noteMessageInserted(put.at);
            unordered = unordered || !put.ordered;
        }
    }
    if (unordered) messages_.modify([](auto& v) { sortInDisplayOrder(v); });

    for (auto id : touched) {
        if (holdsMessages(id)) refreshConversationPreview(id);
        // Word of a group the user left may mean they were invited back: its members say.
        if (leftGroupIDs_->contains(id)) askWhetherLeftGroupTookUserBack(id);
    }
    ensureSystemMessage();
    if (pendingMayChange) refreshPendingOutgoingCount();
    // Their previews are read again now that what was kept out is recorded.
    if (localDB_ && !summariesToReread.empty()) localDB_->postReadModelChangeAfterCommit(std::move(summariesToReread), {});
    readAgainWherePeopleCame();
}

void ConversationStore::refreshConversationPreviewsFromVisibleMessages() {
    // The last visible message of every conversation, found in one pass.
    std::unordered_map<std::int64_t, const ChatMessage*> last;
    for (const auto& m : messages_.get()) {
        if (!speaksForChat(m)) continue;
        auto [it, inserted] = last.emplace(m.conversationID, &m);
        // Of equal ids the later stored one is last, as in the sorted list.
        if (!inserted && !messageDisplayOrderLess(m, *it->second)) it->second = &m;
    }
    // Every preview in one write: one change announcement however many rows change.
    std::vector<std::pair<std::size_t, std::string>> previews;
    const auto& rows = conversations_.get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == systemConversationID || leftGroupIDs_->contains(rows[i].id)) continue;
        auto it = last.find(rows[i].id);
        if (it == last.end()) continue;
        previews.emplace_back(i, previewLine(*it->second));
    }
    if (previews.empty()) return;
    conversations_.modify([&](auto& v) {
        for (auto& [i, preview] : previews) v[i].preview = std::move(preview);
    });
}

void ConversationStore::refreshConversationPreview(std::int64_t conversationID) {
    // A left group's preview says so, whatever its last message.
    if (conversationID == systemConversationID || leftGroupIDs_->contains(conversationID)) return;
    const ChatMessage* last = nullptr;
    if (visibleRows_.built && visibleRows_.conversationID == conversationID) {
        // The chat on show: its rows are at hand, in display order.
        const auto& rows = visibleRows(conversationID);
        for (auto it = rows.rbegin(); it != rows.rend() && !last; ++it)
            if (speaksForChat(**it)) last = *it;
    } else {
        for (const auto& m : messages_.get())
            if (m.conversationID == conversationID && speaksForChat(m) && (!last || !messageDisplayOrderLess(m, *last)))
                last = &m;
    }
    const auto index = indexOfConversation(conversationID);
    if (!last || !index) return;
    auto preview = previewLine(*last);
    if (conversations_.get()[*index].preview == preview) return;
    modifyConversationRow(*index, [&](ConversationSummary& row) { row.preview = std::move(preview); });
}

void ConversationStore::updateMemberCounts(const std::map<std::int64_t, std::int64_t>& counts) {
    std::vector<std::pair<std::size_t, std::int64_t>> changed;
    const auto& rows = conversations_.get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == ConversationKind::direct || rows[i].kind == ConversationKind::system) continue;
        // A group whose members were read counts the members it shows.
        if (serverGroupMembers_->contains(rows[i].id)) continue;
        auto it = counts.find(rows[i].id);
        if (it != counts.end() && it->second != rows[i].memberCount) changed.emplace_back(i, it->second);
    }
    if (changed.empty()) return;
    conversations_.modify([&](auto& v) {
        for (auto [i, count] : changed) v[i].memberCount = count;
    });
}

bool ConversationStore::hasOnlySystemConversation() const {
    if (auto* hook = publishedReadHook()) hook->onRead(onlySystemChanged_);
    return onlySystemConversation();
}

bool ConversationStore::onlySystemConversation() const {
    const auto& rows = conversations_.peek();
    return std::all_of(rows.begin(), rows.end(), [](const ConversationSummary& r) { return r.kind == ConversationKind::system; });
}

} // namespace zuno
