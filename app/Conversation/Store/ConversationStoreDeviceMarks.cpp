// What this device keeps of conversations that no server row carries: the user's pins and mutes,
// when it made a group, and the groups they left (until the server lists them as a member again). Kept in the user's database and laid over every row the server or
// the read model gives, so a new message, a refresh or a restart changes none of it.
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Store/KeptRowsRead.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

constexpr const char* leftGroupPreview = "你已退出群聊";

} // namespace

void ConversationStore::restoreDeviceMarks() {
    if (!localDB_) return;
    auto kept = readKeptRows("conversation marks",
                             [&] { return std::make_pair(localDB_->conversationMarks(), localDB_->leftGroups()); });
    if (!kept) return;
    const auto& [marks, left] = *kept;
    deviceMarks_.clear();
    for (const auto& m : marks) deviceMarks_[m.conversationId] = m;
    leftGroupMemberCounts_.clear();
    std::set<std::int64_t> leftIDs;
    for (const auto& g : left) {
        leftIDs.insert(g.conversationId);
        leftGroupMemberCounts_[g.conversationId] = g.memberCount;
    }
    if (leftIDs != leftGroupIDs_.get()) leftGroupIDs_.set(std::move(leftIDs));
    // The rows shown already take them.
    std::vector<std::pair<std::size_t, ConversationSummary>> changed;
    const auto& rows = conversations_.get();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == systemConversationID) continue;
        auto row = rows[i];
        applyDeviceMarks(row);
        if (row != rows[i]) changed.emplace_back(i, std::move(row));
    }
    if (changed.empty()) return;
    conversations_.modify([&](auto& v) {
        for (auto& [i, row] : changed) v[i] = std::move(row);
    });
}

void ConversationStore::applyDeviceMarks(ConversationSummary& row) const {
    if (auto it = deviceMarks_.find(row.id); it != deviceMarks_.end()) {
        row.isPinned = it->second.isPinned;
        row.isMuted = it->second.isMuted;
        // Made here and without a message yet: it stands where it was made, not below every row.
        if (it->second.madeAtMs > 0 && row.lastMessageAt.timeIntervalSince1970() <= 0)
            row.lastMessageAt = Date::fromMilliseconds(it->second.madeAtMs);
    }
    if (!leftGroupIDs_->contains(row.id)) return;
    row.preview = leftGroupPreview;
    if (auto it = leftGroupMemberCounts_.find(row.id); it != leftGroupMemberCounts_.end()) row.memberCount = it->second;
}

void ConversationStore::keepDeviceMarks(const ConversationSummary& row) {
    if (row.id == systemConversationID) return;
    const auto kept = deviceMarks_.find(row.id);
    const DBConversationMarks marks{.conversationId = row.id,
                                    .isPinned = row.isPinned,
                                    .isMuted = row.isMuted,
                                    .madeAtMs = kept == deviceMarks_.end() ? 0 : kept->second.madeAtMs};
    deviceMarks_[row.id] = marks;
    if (!localDB_) return;
    try {
        localDB_->keepConversationMarks(marks);
    } catch (const std::exception& e) {
        // Shown now; the next launch does not know it.
        logLine("[ConversationStore] could not keep the marks of conversationID=" + std::to_string(row.id) + ": " +
                escapeForLog(e.what()));
    }
}

void ConversationStore::keepMadeTime(const ConversationSummary& row) {
    deviceMarks_[row.id].madeAtMs = row.lastMessageAt.milliseconds();
    keepDeviceMarks(row);
}

void ConversationStore::keepLeftGroup(std::int64_t conversationID, std::int64_t memberCount) {
    if (!localDB_) return;
    try {
        localDB_->noteLeftGroup(
            DBLeftGroup{.conversationId = conversationID, .leftAtMs = now().milliseconds(), .memberCount = memberCount});
    } catch (const std::exception& e) {
        logLine("[ConversationStore] could not keep the left group conversationID=" + std::to_string(conversationID) + ": " +
                escapeForLog(e.what()));
    }
}

void ConversationStore::forgetLeftGroup(std::int64_t conversationID) {
    if (!localDB_) return;
    try {
        localDB_->forgetLeftGroup(conversationID);
    } catch (const std::exception& e) {
        logLine("[ConversationStore] could not forget the left group conversationID=" + std::to_string(conversationID) + ": " +
                escapeForLog(e.what()));
    }
}

void ConversationStore::takeBackLeftGroup(std::int64_t conversationID) {
    if (!leftGroupIDs_->contains(conversationID)) return;
    forgetLeftGroup(conversationID);
    leftGroupIDs_.modify([&](auto& s) { s.erase(conversationID); });
    leftGroupMemberCounts_.erase(conversationID);
    // The row speaks for its messages again: the held ones now, the read model's summary once read.
    refreshConversationPreview(conversationID);
    if (localDB_) localDB_->postReadModelChangeAfterCommit({conversationID}, {});
}

void ConversationStore::askWhetherLeftGroupTookUserBack(std::int64_t conversationID) {
    spawnDetached(mainExecutor(),
                  withStore(weak_from_this(), [conversationID](ConversationStore& s) { return s.refreshGroupMembers(conversationID); }),
                  "[ConversationStore] left group members");
}

} // namespace zuno
