#pragma once
#include <functional>

#include "platform/ui/View.hpp"

namespace zuno {

// The first page: three introduction cards and the button that begins (its action runs when
// the button's success flash ends).
ui::View ProductIntroView(std::function<void()> start);

} // namespace zuno
