#pragma once
#include <functional>

namespace zuno::capture {

// Whether the system camera can be opened: the browser page's camera once a page is attached
// and reports one; never on a machine without a page.
bool isCameraSourceAvailable();
// Replaces the check (an empty one restores the default).
void setCameraSourceCheck(std::function<bool()> check);

} // namespace zuno::capture
