#pragma once
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// A fact of a settings page the user reads but cannot change: symbol, title and value.
struct SettingsReadonlyRow {
    std::string title;
    std::string value;
    std::string icon;

    ui::View body() const;
};

} // namespace zuno
