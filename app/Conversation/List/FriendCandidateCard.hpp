#pragma once
#include <functional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// One user offered for an action: the person symbol, name and subtitle, and the action button.
struct FriendCandidateCard {
    std::string name;
    std::string subtitle;
    std::string actionTitle;
    bool disabled = false;
    std::function<void()> action;

    ui::View body() const;
};

} // namespace zuno
