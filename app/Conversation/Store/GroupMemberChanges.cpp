/*
 * Lays the changes held on this device over a member list: removals first, then the owner and
 * administrator marks.
 */
#include "app/Conversation/Store/GroupMemberChanges.hpp"

#include <algorithm>

namespace zuno {

std::vector<ChatParticipant> withDeviceChanges(std::vector<ChatParticipant> members, const GroupMemberChanges& changes) {
    std::erase_if(members, [&](const ChatParticipant& m) { return changes.removed.contains(m.id); });
    // Checked after the removals, so an owner who was removed here or is not listed leaves the
    // given owner marks as they are.
    const bool ownerListed = changes.owner && std::any_of(members.begin(), members.end(), [&](const ChatParticipant& m) {
                                 return m.id == *changes.owner;
                             });
    for (auto& m : members) {
        if (ownerListed) m.isOwner = m.id == *changes.owner;
        // Reads the owner mark just set above, so the current owner's administrator entry is
        // ignored while a former owner's applies.
        if (auto it = changes.admin.find(m.id); it != changes.admin.end() && !m.isOwner) m.isAdmin = it->second;
        if (ownerListed && m.isOwner) m.isAdmin = false;
    }
    return members;
}

} // namespace zuno
