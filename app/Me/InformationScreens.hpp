#pragma once
#include "platform/ui/Views.hpp"

namespace zuno {

// The Me tab's fixed pages: what the file centre, the permissions and the appearance settings
// cover, with nothing to change.
ui::View FileCenterScreen();
ui::View SystemPermissionsScreen();
ui::View AppearanceSettingsScreen();

} // namespace zuno
