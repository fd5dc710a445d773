#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"

namespace zuno {

// What this device changed of a group's members for itself: no server call carries removals,
// administrators or an owner transfer, so the server's list knows nothing of them.
struct GroupMemberChanges {
    std::set<std::int64_t> removed;
    std::map<std::int64_t, bool> admin;
    std::optional<std::int64_t> owner;

    bool operator==(const GroupMemberChanges&) const = default;
};

// The server's list, in its order, with this device's changes on top: removed members left out,
// administrator marks as set here, and the owner moved when it was transferred here to someone
// still listed (the new owner is no administrator).
std::vector<ChatParticipant> withDeviceChanges(std::vector<ChatParticipant> serverMembers, const GroupMemberChanges& changes);

} // namespace zuno
