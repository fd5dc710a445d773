#pragma once
#include <functional>
#include <string>

#include "app/Me/MeModels.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The pieces of the contacts tab: its header, a quick-action row, a friend row with its start
// button, and the friend's square avatar. They draw what they are given and hold no state.

struct ContactsTopBar {
    ui::View body() const;
};

struct ContactsQuickActionRow {
    std::string icon;
    std::string title;
    std::string subtitle;
    int badge = 0;  // a red count when above 0

    ui::View body() const;
};

namespace contacts {
// The friend row's square avatar; the new-chat sheet's round ContactAvatar is another view.
struct ContactAvatar {
    std::string name;
    std::string avatarURL;

    ui::View body() const;
};
} // namespace contacts

struct ContactRow {
    FriendProfile contact;
    std::string badge;
    std::string status;
    bool isStartingChat = false;
    std::function<void()> startChat;

    ui::View body() const;
};

// Keeps the edge swipe back of the surrounding navigation stack working on a screen that hides
// the back button or the whole bar; takes no space. Pops begin only with a screen underneath.
ui::View NativeInteractivePopEnabler();

} // namespace zuno
