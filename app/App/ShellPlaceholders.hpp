#pragma once
#include <string>

#include "platform/ui/View.hpp"

namespace zuno {

// Stand-ins for screens of the main shell that come later, each under the identifier its
// screen will carry.
ui::View TabPlaceholder(const std::string& identifier, const std::string& title);

} // namespace zuno
