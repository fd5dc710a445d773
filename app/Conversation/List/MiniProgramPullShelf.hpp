#pragma once
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// One fixed tile of the shelf; it does nothing when tapped.
struct MiniProgramShortcut {
    std::string title;
    std::string icon;

    ui::View body() const;
};

// The card a pull on the messages tab reveals: four fixed tiles and a link to the mini-program
// home on the tab's navigation stack.
struct MiniProgramPullShelf {
    ui::View body() const;
};

} // namespace zuno
