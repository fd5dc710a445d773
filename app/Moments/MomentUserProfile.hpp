#pragma once
#include <cstdint>
#include <string>

namespace zuno::moments {

// One cached author profile: the nickname and avatar address as the profile gives them, trimmed.
struct MomentUserProfile {
    std::int64_t userID = 0;
    std::string nickname;
    std::string avatarURL;
    bool operator==(const MomentUserProfile&) const = default;
};

} // namespace zuno::moments
