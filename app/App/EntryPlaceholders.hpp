#pragma once
#include "platform/ui/View.hpp"

namespace zuno {

// Stand-ins for the screens that come later (sign-in, identity unlock), each
// under the identifier its screen will carry.
ui::View SignInEntryPlaceholder();
ui::View UnlockPlaceholder();

} // namespace zuno
