#include <algorithm>
#include <set>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

ChatParticipant ConversationStore::creatorEntry() const {
    const std::int64_t id = ownUserID();
    return ChatParticipant{id, "我", "user_" + std::to_string(id), "", true, false};
}

std::optional<ConversationSummary> ConversationStore::createMultiPersonConversation(ConversationKind kind, const std::string& title,
                                                                                    const std::vector<ChatParticipant>& members,
                                                                                    const std::string& preview,
                                                                                    std::optional<std::int64_t> explicitID) {
    const std::string trimmed(unicode::trimmed(title));
    // The creator plus at least two others.
    if (trimmed.empty() || members.size() < 2) return std::nullopt;

    std::int64_t id = 0;
    if (explicitID) {
        id = *explicitID;
    } else {
        // One above the largest row (the system row counts), or 101 for an empty list.
        const auto& rows = conversations_.get();
        id = rows.empty() ? 100 : rows.front().id;
        for (const auto& row : rows) id = std::max(id, row.id);
        id += 1;
    }

    std::vector<ChatParticipant> list{creatorEntry()};
    std::set<std::int64_t> ids{list.front().id};
    for (const auto& m : members)
        if (ids.insert(m.id).second) list.push_back(m);

    ConversationSummary row{.id = id,
                            .kind = kind,
                            .peerUserID = 0,
                            .title = trimmed,
                            .preview = preview,
                            .unreadCount = 0,
                            .isPinned = false,
                            .isMuted = false,
                            .isGroup = true,
                            .memberCount = static_cast<std::int64_t>(list.size()),
                            .lastMessageAt = now(),
                            .avatarKey = kind == ConversationKind::group ? "group:work" : "discussion:food",
                            .avatarURL = ""};
    // The server's row may be here before its create call answers (pushed and read in the
    // meantime): it is the same conversation, so it takes this row's facts in its place.
    if (auto index = indexOfConversation(id)) {
        const auto& existing = conversations_.get()[*index];
        row.unreadCount = existing.unreadCount;
        row.isPinned = existing.isPinned;
        row.isMuted = existing.isMuted;
        if (!existing.preview.empty()) row.preview = existing.preview;
        conversations_.modify([&](auto& v) { v[*index] = row; });
    } else {
        conversations_.modify([&](auto& v) { v.push_back(row); });
    }
    groupMembers_.modify([&](auto& m) { m[id] = std::move(list); });
    // The server's row of it has no time until its first message: a restart keeps the one it was made at.
    if (explicitID) keepMadeTime(row);
    // A quick discussion with no server id lives on this device alone.
    if (!explicitID && kind == ConversationKind::discussion) deviceOnlyDiscussionIDs_.insert(id);
    ChatMessage notice{.id = nextLocalID(),
                       .conversationID = id,
                       .kind = MessageKind::system,
                       .owner = MessageOwner::other,
                       .status = MessageStatus::sent,
                       .text = "你创建了" + std::string(conversationKindTitle(kind)),
                       .standsAfter = newNoticePlace(id)};
    applyReplay({std::move(notice)});
    return row;
}

std::optional<ConversationSummary> ConversationStore::createGroup(const std::string& title, const std::vector<ChatParticipant>& members) {
    return createMultiPersonConversation(ConversationKind::group, title, members, "群聊已创建", std::nullopt);
}

std::optional<ConversationSummary> ConversationStore::createDiscussion(const std::string& title,
                                                                       const std::vector<ChatParticipant>& members) {
    return createMultiPersonConversation(ConversationKind::discussion, title, members, "快速讨论已创建", std::nullopt);
}

Task<std::optional<ConversationSummary>> ConversationStore::createGroupOnServer(std::string title,
                                                                                 std::vector<ChatParticipant> members) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    if (!client) {
        appendSystemMessage("群聊服务不可用，未创建群聊。");
        co_return std::nullopt;
    }
    const std::string trimmed(unicode::trimmed(title));
    if (trimmed.empty() || members.size() < 2) co_return std::nullopt;
    std::set<std::int64_t> ids;
    for (const auto& m : members) ids.insert(m.id);
    if (currentUserID_) ids.insert(*currentUserID_);

    std::optional<std::int64_t> groupID;
    try {
        groupID = co_await client->createGroup(trimmed, std::vector<std::int64_t>(ids.begin(), ids.end()));
    } catch (const std::exception&) {
    }
    if (!groupID) {
        appendSystemMessage("群聊创建失败，请稍后重试。");
        co_return std::nullopt;
    }
    co_return createMultiPersonConversation(ConversationKind::group, trimmed, members, "群聊已创建", groupID);
}

void ConversationStore::inviteMembers(const std::vector<ChatParticipant>& invitees, std::int64_t conversationID) {
    auto index = indexOfGroupRow(conversationID);
    if (!index) return;
    // Someone removed on this device and invited again is a member again.
    if (auto changes = groupMemberChanges_.find(conversationID); changes != groupMemberChanges_.end())
        for (const auto& invitee : invitees) changes->second.removed.erase(invitee.id);
    auto known = groupMembers_->find(conversationID);
    if (known == groupMembers_->end()) {
        // Members not known here are not just the invitees: the row counts them on top of the others.
        conversations_.modify([&](auto& v) { v[*index].memberCount += static_cast<std::int64_t>(invitees.size()); });
        return;
    }
    std::vector<ChatParticipant> list = known->second;
    for (const auto& invitee : invitees)
        if (std::none_of(list.begin(), list.end(), [&](const ChatParticipant& p) { return p.id == invitee.id; }))
            list.push_back(invitee);
    const auto count = static_cast<std::int64_t>(list.size());
    groupMembers_.modify([&](auto& m) { m[conversationID] = std::move(list); });
    conversations_.modify([&](auto& v) { v[*index].memberCount = count; });
}

Task<void> ConversationStore::inviteMembersOnServer(std::vector<ChatParticipant> invitees, std::int64_t conversationID) {
    auto self = shared_from_this();
    auto client = zunoClient_;
    if (!client) {
        appendSystemMessage("群成员服务不可用。", conversationID);
        co_return;
    }
    std::vector<ChatParticipant> accepted;
    // One at a time, in the order given.
    for (const auto& invitee : invitees) {
        if (co_await failureOf(client->addGroupMember(conversationID, invitee.id)))
            appendSystemMessage("邀请 " + invitee.nickname + " 失败。", conversationID);
        else
            accepted.push_back(invitee);
    }
    if (accepted.empty()) co_return;
    if (auto changes = groupMemberChanges_.find(conversationID); changes != groupMemberChanges_.end())
        for (const auto& invitee : accepted) changes->second.removed.erase(invitee.id);
    // The server's list now holds them with everyone else; the invitees join the list known
    // here only when it cannot be read.
    co_await refreshGroupMembers(conversationID);
    if (!serverGroupMembers_->contains(conversationID)) {
        inviteMembers(accepted, conversationID);
        co_return;
    }
    auto& listed = serverGroupMembers_->at(conversationID);
    std::vector<ChatParticipant> missing;
    for (const auto& invitee : accepted)
        if (std::none_of(listed.begin(), listed.end(), [&](const ChatParticipant& p) { return p.id == invitee.id; }))
            missing.push_back(invitee);
    if (!missing.empty()) inviteMembers(missing, conversationID);
}

} // namespace zuno
