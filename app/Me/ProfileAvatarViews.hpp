#pragma once
#include <string>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The signed-in user's round avatar: the picture at the profile's address, or while there is
// none, while it loads and when it fails, the brand-coloured disc with the avatar symbol.
struct ProfileAvatarView {
    MeProfile profile;
    double size = 52;
    ui::Font symbolFont;

    ui::View body() const;
};

// The profile editor's avatar row: the avatar with its camera badge, name, handle and e-mail,
// and a chevron (a spinner while an upload runs).
struct AvatarPickerRow {
    MeProfile profile;
    std::string displayNickname;
    bool isUploadingAvatar = false;

    ui::View body() const;
};

// Other users' 42-point rounded-square avatars: a letter tile, and a friend's picture over it.
struct FriendRequestAvatar {
    std::string name;

    ui::View body() const;
};

struct FriendAvatar {
    std::string name;
    std::string avatarURL;

    ui::View body() const;
};

} // namespace zuno
