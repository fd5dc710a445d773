#pragma once
#include "platform/ui/View.hpp"

namespace zuno {

class ZunoSession;

// Stand-ins for the screens that come later (sign-in, identity unlock, the main tabs), each
// under the identifier its screen will carry.
ui::View SignInEntryPlaceholder();
ui::View UnlockPlaceholder();
ui::View MainShellPlaceholder(const ZunoSession& session);

} // namespace zuno
