#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

// One row of "group_members": a user the server has listed as a member of a group conversation.
// `listed` says whether its latest list named them; a row is never removed, so whoever was ever
// a member stays known as one.
struct DBGroupMember {
    static constexpr std::string_view tableName = "group_members";

    std::int64_t conversationId = 0;
    std::int64_t userId = 0;
    // The place in the latest list that named them.
    std::int64_t position = 0;
    bool listed = true;
    bool isOwner = false;
    std::string nickname;
    std::string avatarURL;

    bool operator==(const DBGroupMember&) const = default;
};

} // namespace zuno
