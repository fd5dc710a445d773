#pragma once
#include <string>

namespace zuno {

// Shows an alert to the person at this machine: a desktop notification where a desktop session
// exists (libnotify), else one log line. Neither text is ever a message's content.
namespace notificationPresenter {

// Returns whether a desktop notification was shown.
bool present(const std::string& title, const std::string& body);

} // namespace notificationPresenter
} // namespace zuno
