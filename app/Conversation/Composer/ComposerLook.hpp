#pragma once
#include <functional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The one look of raised cards, cells and fields: an elevated fill in a rounded rectangle with
// a one-point separator outline.
ui::View raisedCard(const ui::View& content, double cornerRadius, double outlineOpacity = 0.55,
                    bool continuous = false);

// The composer row's round icon button: a 36-point circle with the symbol at 17 points.
ui::View composerIconButton(const std::string& symbol, const std::string& label, std::function<void()> action);

} // namespace zuno
