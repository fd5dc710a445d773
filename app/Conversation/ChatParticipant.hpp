#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// One member of a conversation, identified by its user id.
struct ChatParticipant {
    std::int64_t id = 0;
    std::string nickname{};
    // The member's account handle.
    std::string zunoID{};
    std::string avatarURL{};
    bool isOwner = false;
    bool isAdmin = false;

    bool operator==(const ChatParticipant&) const = default;
};

} // namespace zuno
