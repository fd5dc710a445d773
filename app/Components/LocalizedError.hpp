#pragma once
#include <exception>
#include <string>

namespace zuno {

// The text a screen shows for an error that brings no user text of its own. A server call's
// error shows the platform's generic wording with its case number only: reasons and server
// texts may carry addresses or tokens and stay out of the interface.
std::string localizedDescription(const std::exception& error);
std::string localizedDescription(std::exception_ptr error);

} // namespace zuno
