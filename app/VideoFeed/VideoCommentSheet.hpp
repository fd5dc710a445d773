#pragma once
#include "platform/ui/Views.hpp"

namespace zuno {

// The comments of a video. There is no call that reads comments, so it lists none and says so.
ui::View VideoCommentSheet();

} // namespace zuno
