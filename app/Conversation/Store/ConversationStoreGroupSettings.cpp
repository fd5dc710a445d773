#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Store/GroupActionFailure.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

namespace {

const ChatParticipant* findMember(const std::vector<ChatParticipant>& list, std::int64_t id) {
    for (const auto& p : list)
        if (p.id == id) return &p;
    return nullptr;
}

// The notice of a leave or dissolve the server did not carry out; none when it did.
Task<std::optional<std::string>> groupFailureOf(GroupAction action, Task<void> call) {
    std::optional<std::string> failure;
    try {
        co_await std::move(call);
    } catch (const std::exception& e) {
        failure = groupActionFailureText(action, e);
    }
    co_return failure;
}

} // namespace

void ConversationStore::removeMember(std::int64_t memberID, std::int64_t conversationID) {
    if (memberID == ownUserID()) return;
    auto index = indexOfGroupRow(conversationID);
    if (!index) return;
    std::string name = "成员";
    std::int64_t count = 0;
    if (auto it = groupMembers_->find(conversationID); it != groupMembers_->end()) {
        if (auto m = findMember(it->second, memberID)) name = m->nickname;
        groupMembers_.modify([&](auto& map) {
            auto& list = map[conversationID];
            std::erase_if(list, [&](const ChatParticipant& p) { return p.id == memberID; });
            count = static_cast<std::int64_t>(list.size());
        });
    }
    groupMemberChanges_[conversationID].removed.insert(memberID);
    conversations_.modify([&](auto& v) { v[*index].memberCount = count; });
    appendSystemMessage("已移除 " + name + std::string(deviceOnlyNoticeSuffix), conversationID);
}

void ConversationStore::setMemberAdmin(std::int64_t memberID, std::int64_t conversationID, bool isAdmin) {
    auto it = groupMembers_->find(conversationID);
    if (it == groupMembers_->end()) return;
    const ChatParticipant* member = findMember(it->second, memberID);
    if (!member || member->isOwner) return;
    const std::string name = member->nickname;
    groupMembers_.modify([&](auto& map) {
        for (auto& p : map[conversationID])
            if (p.id == memberID) {
                p.isAdmin = isAdmin;
                break;
            }
    });
    groupMemberChanges_[conversationID].admin[memberID] = isAdmin;
    appendSystemMessage((isAdmin ? "已将 " + name + " 设为管理员" : "已取消 " + name + " 的管理员") + std::string(deviceOnlyNoticeSuffix),
                        conversationID);
}

void ConversationStore::transferGroupOwner(std::int64_t memberID, std::int64_t conversationID) {
    auto it = groupMembers_->find(conversationID);
    if (it == groupMembers_->end()) return;
    const ChatParticipant* member = findMember(it->second, memberID);
    if (!member) return;
    const std::string name = member->nickname;
    groupMembers_.modify([&](auto& map) {
        for (auto& p : map[conversationID]) {
            p.isOwner = p.id == memberID;
            if (p.isOwner) p.isAdmin = false;
        }
    });
    groupMemberChanges_[conversationID].owner = memberID;
    appendSystemMessage("群主已转让给 " + name + std::string(deviceOnlyNoticeSuffix), conversationID);
}

void ConversationStore::updateGroupAnnouncement(const std::string& text, std::int64_t conversationID) {
    groupAnnouncements_.modify([&](auto& m) { m[conversationID] = text; });
    appendSystemMessage("群公告已更新：" + text + std::string(deviceOnlyNoticeSuffix), conversationID);
}

void ConversationStore::setGroupPermission(ConversationPermissionKey key, bool enabled, std::int64_t conversationID) {
    groupPermissions_.modify([&](auto& m) {
        auto it = m.find(conversationID);
        if (it == m.end()) it = m.emplace(conversationID, defaultGroupPermissions()).first;
        it->second[key] = enabled;
    });
}

void ConversationStore::updateGroupNickname(const std::string& nickname, std::int64_t conversationID) {
    groupNicknames_.modify([&](auto& m) { m[conversationID] = nickname; });
}

void ConversationStore::convertDiscussionToGroup(std::int64_t conversationID) {
    const auto& rows = conversations_.get();
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == conversationID && rows[i].kind == ConversationKind::discussion) {
            index = i;
            break;
        }
    if (!index) return;
    conversations_.modify([&](auto& v) {
        v[*index].kind = ConversationKind::group;
        v[*index].preview = "快速讨论已转为群聊";
    });
    appendSystemMessage("快速讨论已转为群聊，历史消息已保留。", conversationID);
}

void ConversationStore::clearMessages(std::int64_t conversationID) {
    std::vector<std::int64_t> cleared;
    messages_.modify([&](auto& v) {
        for (auto& m : v)
            if (m.conversationID == conversationID) {
                m.locallyDeleted = true;
                cleared.push_back(m.id);
            }
    });
    for (const auto& m : messages_.get())
        if (m.conversationID == conversationID && m.owner == MessageOwner::mine && isUnsentStatus(m.status))
            journalRemove(m.clientRequestID);
    for (auto id : cleared) fts_->tombstone(id);
    // What the server still holds up to here stays hidden: from the database too, or it would
    // come back at the next reload, backfill or history pull.
    std::int64_t point = 0;
    for (const auto& m : messages_.get())
        if (m.conversationID == conversationID) point = std::max(point, m.seq);
    if (localDB_) {
        try {
            point = localDB_->clearConversationHistory(conversationID, point);
        } catch (const std::exception&) {
        }
    }
    auto& kept = clearedUntilSeq_[conversationID];
    kept = std::max(kept, point);
    updateConversationPreview(conversationID, "聊天记录已清空", now());
}

Task<void> ConversationStore::dissolveGroup(std::int64_t conversationID) {
    auto self = shared_from_this();
    auto index = indexOfGroupRow(conversationID);
    if (!index) co_return;
    const ConversationSummary row = conversations_.get()[*index];
    // A discussion made on this device alone is dissolved here alone; any other on the server
    // first, whatever kind its row shows.
    if (!deviceOnlyDiscussionIDs_.contains(conversationID)) {
        auto client = zunoClient_;
        if (!client) {
            appendSystemMessage("群聊服务不可用，未能解散群聊。", conversationID);
            co_return;
        }
        if (auto refusal = co_await groupFailureOf(GroupAction::dissolve, client->deleteGroup(conversationID))) {
            appendSystemMessage(*refusal, conversationID);
            co_return;
        }
    }
    appendSystemMessage("你已解散「" + row.title + "」。");
    conversations_.modify(
        [&](auto& v) { std::erase_if(v, [&](const ConversationSummary& c) { return c.id == conversationID; }); });
    groupMembers_.modify([&](auto& m) { m.erase(conversationID); });
    serverGroupMembers_.modify([&](auto& m) { m.erase(conversationID); });
    groupMemberChanges_.erase(conversationID);
}

Task<void> ConversationStore::leaveGroup(std::int64_t conversationID) {
    auto self = shared_from_this();
    auto index = indexOfGroupRow(conversationID);
    if (!index) co_return;
    if (leftGroupIDs_->contains(conversationID)) {
        // Left already: the row says so again, and nothing else changes.
        conversations_.modify([&](auto& v) { v[*index].preview = "你已退出群聊"; });
        co_return;
    }
    // A discussion made on this device alone is left here alone; any other on the server, whatever
    // kind its row shows (the server lists discussions too): the user must not stay a member there.
    const bool onServer = !deviceOnlyDiscussionIDs_.contains(conversationID);
    if (onServer) {
        auto client = zunoClient_;
        if (!client) {
            appendSystemMessage("群聊服务不可用，未能退出群聊。", conversationID);
            co_return;
        }
        // Noted before asking: the server's removal of the conversation may arrive before its
        // answer, and must not take the row and its history with it.
        keepLeftGroup(conversationID, conversations_.get()[*index].memberCount);
        if (auto refusal = co_await groupFailureOf(GroupAction::leave, client->leaveGroup(conversationID))) {
            forgetLeftGroup(conversationID);
            appendSystemMessage(*refusal, conversationID);
            co_return;
        }
        // The list may have changed while the server answered.
        index = indexOfGroupRow(conversationID);
        if (!index) co_return;
    }
    leftGroupIDs_.modify([&](auto& s) { s.insert(conversationID); });
    conversations_.modify([&](auto& v) { v[*index].preview = "你已退出群聊"; });
    // Without a member list here (a group made on another device) the row's count loses the user.
    std::int64_t count = std::max<std::int64_t>(conversations_.get()[*index].memberCount - 1, 0);
    if (serverGroupMembers_->contains(conversationID))
        serverGroupMembers_.modify([&](auto& m) {
            std::erase_if(m[conversationID], [&](const ChatParticipant& p) { return p.id == ownUserID(); });
        });
    // The kept list follows, so a restart does not list the user among the members again.
    if (localDB_ && onServer) {
        try {
            localDB_->unlistGroupMember(conversationID, ownUserID());
        } catch (const std::exception& e) {
            logLine("[ConversationStore] could not keep the leave in the members of conversationID=" +
                    std::to_string(conversationID) + ": " + escapeForLog(e.what()));
        }
    }
    if (groupMembers_->contains(conversationID))
        groupMembers_.modify([&](auto& m) {
            auto& list = m[conversationID];
            std::erase_if(list, [&](const ChatParticipant& p) { return p.id == ownUserID(); });
            count = static_cast<std::int64_t>(list.size());
        });
    conversations_.modify([&](auto& v) { v[*index].memberCount = count; });
    leftGroupMemberCounts_[conversationID] = count;
    if (onServer) keepLeftGroup(conversationID, count);
}

} // namespace zuno
