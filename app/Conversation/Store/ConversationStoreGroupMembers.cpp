/*
 * Takes a group's member list from the server, or from the local database after a restart, to the
 * list on show. Either way it goes through takeServerGroupMembers, which fills in names and
 * avatars and stores the result in serverGroupMembers_. showGroupMembers then lays this device's
 * own changes over that copy to make groupMembers_ and the row's member count. Because the two
 * lists are held apart, a new server list does not wipe out a local change. Refreshes of one group
 * never overlap: a request made during one leads to another pass.
 */
#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Store/KeptRowsRead.hpp"
#include "core/Storage/LocalDatabase.hpp"
#include "platform/foundation/Log.hpp"

namespace zuno {

void ConversationStore::replaceServerGroupMembers(std::int64_t conversationID, const std::vector<GroupMemberSummary>& members) {
    if (localDB_) {
        // The rows hold the nickname and avatar as the server gave them, not the ones worked out
        // for display, so a restore can choose again from the names known by then.
        std::vector<DBGroupMember> rows;
        rows.reserve(members.size());
        for (const auto& m : members)
            rows.push_back(DBGroupMember{.conversationId = conversationID,
                                         .userId = m.userID,
                                         .isOwner = m.isOwner,
                                         .nickname = m.nickname,
                                         .avatarURL = m.avatarURL});
        try {
            localDB_->keepGroupMembers(conversationID, rows);
        } catch (const std::exception& e) {
            // Shown all the same; a restart goes back to the list kept before.
            logLine("[ConversationStore] could not keep a group's members conv=" + std::to_string(conversationID) + ": " +
                    escapeForLog(e.what()));
        }
    }
    takeServerGroupMembers(conversationID, members);
}

void ConversationStore::takeServerGroupMembers(std::int64_t conversationID, const std::vector<GroupMemberSummary>& members) {
    // Indexing makes the entry even for an empty list, which is how groupSenders tells a group
    // whose list was read from one never read. IDs are only added here, so someone missing from a
    // later list still counts as a sender.
    auto& ever = everListedMembers_[conversationID];
    for (const auto& m : members) ever.insert(m.userID);
    std::vector<ChatParticipant> list;
    list.reserve(members.size());
    for (const auto& m : members) {
        ChatParticipant p{.id = m.userID, .zunoID = "user_" + std::to_string(m.userID), .isOwner = m.isOwner};
        auto name = directDisplayNameByUserID_.find(m.userID);
        // The name from a direct chat wins, then the list's nickname, then a made-up one: user 42
        // with neither is shown as "用户 42".
        p.nickname = name != directDisplayNameByUserID_.end() && !name->second.empty() ? name->second
                     : !m.nickname.empty()                                              ? m.nickname
                                                                                        : "用户 " + std::to_string(m.userID);
        auto avatar = directAvatarURLByUserID_.find(m.userID);
        // Unlike the name, an avatar found by user ID is taken even when it is empty.
        p.avatarURL = avatar != directAvatarURLByUserID_.end() ? avatar->second
                      : avatarAddress_                          ? avatarAddress_(m.avatarURL)
                                                                : m.avatarURL;
        list.push_back(std::move(p));
    }
    // Must come before showGroupMembers, which reads the list back from this map.
    serverGroupMembers_.modify([&](auto& map) { map[conversationID] = std::move(list); });
    showGroupMembers(conversationID);
    keepOutStrangers(conversationID);
    readAgainWherePeopleCame();
}

// No value means no list was ever taken for the group; an empty vector means one was taken and
// named nobody.
std::optional<std::vector<std::int64_t>> ConversationStore::groupSenders(std::int64_t conversationID) const {
    auto it = everListedMembers_.find(conversationID);
    if (it == everListedMembers_.end()) return std::nullopt;
    return std::vector<std::int64_t>(it->second.begin(), it->second.end());
}

// Calls takeServerGroupMembers directly, so rows just read from the database are not written back
// to it.
void ConversationStore::restoreGroupMembers() {
    if (!localDB_) return;
    auto kept = readKeptRows("kept group members", [&] { return localDB_->groupMembers(); });
    if (!kept) return;
    auto& rows = *kept;
    // Rows come by group, the latest list's members first in its order.
    for (auto begin = rows.begin(); begin != rows.end();) {
        const std::int64_t conversationID = begin->conversationId;
        // Finds the end of this group's run of rows. If a group's rows were split into two runs,
        // the second run's list would be passed over, since the first has already filled
        // serverGroupMembers_.
        const auto end = std::find_if(begin, rows.end(), [&](const DBGroupMember& m) { return m.conversationId != conversationID; });
        std::vector<GroupMemberSummary> listed;
        for (auto it = begin; it != end; ++it) {
            // Counts rows no longer listed as well, so groupSenders still knows former members
            // after a restart.
            everListedMembers_[conversationID].insert(it->userId);
            if (it->listed) listed.push_back(GroupMemberSummary{it->userId, it->nickname, it->avatarURL, it->isOwner});
        }
        // A list read since this store began is newer than the kept one.
        if (!serverGroupMembers_->contains(conversationID)) takeServerGroupMembers(conversationID, listed);
        begin = end;
    }
}

void ConversationStore::showGroupMembers(std::int64_t conversationID) {
    auto server = serverGroupMembers_->find(conversationID);
    if (server == serverGroupMembers_->end()) return;
    auto changes = groupMemberChanges_.find(conversationID);
    auto shown = changes == groupMemberChanges_.end() ? server->second : withDeviceChanges(server->second, changes->second);
    // Taken before the list is moved from below.
    const auto count = static_cast<std::int64_t>(shown.size());
    if (auto it = groupMembers_->find(conversationID); it == groupMembers_->end() || it->second != shown)
        groupMembers_.modify([&](auto& map) { map[conversationID] = std::move(shown); });
    // Checked apart from the list, since the row's count can be out of date while the members are
    // unchanged.
    if (auto index = indexOfGroupRow(conversationID); index && conversations_.get()[*index].memberCount != count)
        conversations_.modify([&](auto& v) { v[*index].memberCount = count; });
}

Task<void> ConversationStore::refreshGroupMembers(std::int64_t conversationID) {
    auto self = shared_from_this();
    // A second caller only leaves a mark and returns at once, before the new list is read; the
    // refresh already running makes the extra pass.
    if (!membersRefreshing_.insert(conversationID).second) {
        membersRefreshAgain_.insert(conversationID);
        co_return;
    }
    do {
        // Cleared before asking, not after: a request made while the server answers must survive
        // until the loop's test, as that answer may be older than the change behind it.
        membersRefreshAgain_.erase(conversationID);
        auto client = zunoClient_;
        auto index = indexOfGroupRow(conversationID);
        // A quick discussion made without the server lives on this device only (one the server
        // lists has members like a group).
        if (!client || !index || deviceOnlyDiscussionIDs_.contains(conversationID)) break;
        // A group the user had left when asking lists nothing for them, unless they were invited back.
        const bool leftWhenAsked = leftGroupIDs_->contains(conversationID);
        // Stays without a value when the reading fails, so the list held before is kept; an empty
        // answer is a value and does replace it.
        std::optional<std::vector<GroupMemberSummary>> members;
        try {
            auto listed = co_await client->listGroupMembers(conversationID);
            members = std::move(listed);
        } catch (const std::exception& e) {
            if constexpr (uiTestLogging)
                logLine("[UITEST] group members unavailable conv=" + std::to_string(conversationID) + ": " + escapeForLog(e.what()));
        }
        // The group may have been left or dissolved while the server answered.
        if (members && indexOfGroupRow(conversationID)) {
            const bool namesUser = std::any_of(members->begin(), members->end(),
                                               [&](const GroupMemberSummary& m) { return m.userID == ownUserID(); });
            // The answer brings the user back only if the group was already left when asked. If
            // they left during the wait, a list naming them may date from before that, and the
            // next test drops it.
            if (leftWhenAsked && namesUser) takeBackLeftGroup(conversationID);
            if (!leftGroupIDs_->contains(conversationID)) replaceServerGroupMembers(conversationID, *members);
        }
    } while (membersRefreshAgain_.contains(conversationID));
    // No co_await stands between the loop's last test and this line, so no request can slip in
    // between them and be lost.
    membersRefreshing_.erase(conversationID);
}

Task<void> ConversationStore::refreshAllGroupMembers() {
    auto self = shared_from_this();
    // IDs are copied out first, because conversations_ may change during the waits below and a
    // loop over its rows would then break.
    std::vector<std::int64_t> groups;
    for (const auto& row : conversations_.get())
        if (row.isGroup && (row.kind == ConversationKind::group || row.kind == ConversationKind::discussion) && row.id > 0 &&
            !deviceOnlyDiscussionIDs_.contains(row.id))
            groups.push_back(row.id);
    // One group after another; a failed reading is caught inside refreshGroupMembers, so the
    // groups after it still get their turn.
    for (auto id : groups) co_await refreshGroupMembers(id);
}

} // namespace zuno
