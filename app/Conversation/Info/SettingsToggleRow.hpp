#pragma once
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The label of an on/off row: a titled symbol and a filled or empty circle. It shows the state
// only; the page wraps it in a button that flips it.
struct SettingsToggleRow {
    std::string title;
    std::string icon;
    bool isOn = false;

    ui::View body() const;
};

} // namespace zuno
