#pragma once
#include <functional>

#include "app/Conversation/Composer/MoreAction.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The more panel: the eight actions in two rows of four. It only reports the tapped action.
struct MoreActionsPanel {
    std::function<void(MoreAction)> openAction;

    ui::View body() const;
};

} // namespace zuno
