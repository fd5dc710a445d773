#pragma once
#include "platform/ui/Views.hpp"

namespace zuno {

// The notice drawn in place of a video the viewer may not play.
ui::View LockedVideoView();

} // namespace zuno
