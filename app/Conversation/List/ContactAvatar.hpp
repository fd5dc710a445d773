#pragma once
#include <optional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The 36-point round avatar of a person or a group: a symbol on a coloured circle, covered by
// the remote picture once it loads.
struct ContactAvatar {
    std::string name;
    bool isGroup = false;
    std::string avatarURL{};

    // The trimmed address; none when blank or not an address.
    std::optional<std::string> remoteAvatarURL() const;
    ui::View body() const;
};

} // namespace zuno
