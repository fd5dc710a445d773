#pragma once
#include <string>
#include <vector>

#include "platform/ui/Views.hpp"

namespace zuno {

// A list of plain names under one shared icon, each captioned as a local collection; no page
// opens it yet.
struct ConversationAssetsScreen {
    std::string title;
    std::vector<std::string> items;
    std::string icon;

    ui::View body() const;
};

} // namespace zuno
