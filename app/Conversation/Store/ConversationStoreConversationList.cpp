/*
 * Edits the rows of the conversation list: read state, pins, mutes, removal and the merging of
 * summaries, along with the sets of blocked and hidden contacts. Single-row edits look the row up
 * by id and do nothing when the list has no such row. Pins and mutes are handed on to
 * keepDeviceMarks, because no server row carries them. Blocking is the one step here that waits
 * for the server.
 */
#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "core/Storage/LocalDatabase.hpp"

namespace zuno {

void ConversationStore::markConversationRead(std::int64_t conversationID) {
    auto index = indexOfConversation(conversationID);
    if (!index) return;
    modifyConversationRow(*index, [](ConversationSummary& row) { row.unreadCount = 0; });
    // For the system conversation the unread state also lives in the defaults, where
    // appendSystemMessage sets it, so both have to be cleared together.
    if (conversationID == systemConversationID) setSystemConversationUnread(defaults(), false);
}

void ConversationStore::togglePin(std::int64_t conversationID) {
    auto index = indexOfConversation(conversationID);
    if (!index) return;
    modifyConversationRow(*index, [](ConversationSummary& row) { row.isPinned = !row.isPinned; });
    // Has to follow the toggle: the marks are copied from the row as it stands, pin and mute
    // together.
    keepDeviceMarks(conversations_.get()[*index]);
}

void ConversationStore::toggleMute(std::int64_t conversationID) {
    auto index = indexOfConversation(conversationID);
    if (!index) return;
    modifyConversationRow(*index, [](ConversationSummary& row) { row.isMuted = !row.isMuted; });
    keepDeviceMarks(conversations_.get()[*index]);
}

void ConversationStore::removeConversation(std::int64_t conversationID) {
    if (conversationID == systemConversationID) return;
    if (localDB_) {
        try {
            localDB_->deleteLocalConversation(conversationID);
        } catch (const std::exception&) {
            // Comes back at the next reload; nothing to tell the user now.
        }
    }
    messages_.modify([&](auto& v) { std::erase_if(v, [&](const ChatMessage& m) { return m.conversationID == conversationID; }); });
    conversations_.modify(
        [&](auto& v) { std::erase_if(v, [&](const ConversationSummary& c) { return c.id == conversationID; }); });
    // Its pin and mute went with it from the database; a group left stays left.
    deviceMarks_.erase(conversationID);
}

Task<void> ConversationStore::toggleBlock(std::int64_t contactID) {
    auto self = shared_from_this();
    // The direction is fixed before the await, so a change to the set meanwhile cannot turn a
    // block into an unblock.
    const bool block = !blockedContactIDs_->contains(contactID);
    auto client = zunoClient_;
    if (!client) {
        appendSystemMessage(block ? "拉黑失败，服务未连接。" : "取消拉黑失败，服务未连接。");
        co_return;
    }
    std::optional<std::string> failure;
    if (block) failure = co_await failureOf(client->blockFriend(contactID));
    else failure = co_await failureOf(client->unblockFriend(contactID));
    if (failure) {
        appendSystemMessage(block ? "拉黑失败，请稍后重试。" : "取消拉黑失败，请稍后重试。");
        co_return;
    }
    // Changed only once the server has accepted, so a failed call leaves the set as it was.
    blockedContactIDs_.modify([&](auto& s) {
        if (block) s.insert(contactID);
        else s.erase(contactID);
    });
}

void ConversationStore::replaceBlockedContactIDs(std::set<std::int64_t> ids) {
    if (ids == blockedContactIDs_.get()) return;
    blockedContactIDs_.set(std::move(ids));
}

void ConversationStore::toggleHideMoments(std::int64_t contactID) {
    hiddenMomentContactIDs_.modify([&](auto& s) {
        // erase returns how many ids it removed: 1 means the contact was hidden and now is not, 0
        // means it has to be added.
        if (!s.erase(contactID)) s.insert(contactID);
    });
}

void ConversationStore::upsertConversation(ConversationSummary summary, bool atFront) {
    if (auto index = indexOfConversation(summary.id)) {
        auto merged = mergeConversationSummary(&conversations_.get()[*index], summary);
        conversations_.modify([&](auto& v) { v[*index] = std::move(merged); });
        readAgainWherePeopleCame();
        return;
    }
    const auto id = summary.id;
    // Only a new row takes its marks here; a row already listed goes through
    // mergeConversationSummary above. The id is copied first because the summary is moved into the
    // list.
    applyDeviceMarks(summary);
    conversations_.modify([&](auto& v) {
        if (atFront) v.insert(v.begin(), std::move(summary));
        else v.push_back(std::move(summary));
    });
    noteConversationAdded(id);
}

} // namespace zuno
