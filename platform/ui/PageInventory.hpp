#pragma once
#include <string>

#include "platform/ui/Host.hpp"

namespace zuno::ui {

// Every control a host shows (buttons, navigation links, menus and their items, toolbar items,
// links, fields, toggles, pickers, alert buttons, row actions), as JSON for a look at the page
// against the tree: each with its element key, its kind, the name a person reads on it (its
// accessibility label, else its visible texts), whether it is disabled, and whether it shows
// only on demand ("menu" for a closed menu's items, "row" for swipe and context actions) or
// not at all ("hidden").
std::string pageInventoryJson(const Host& host);

} // namespace zuno::ui
