#pragma once
#include <exception>
#include <string>

namespace zuno {

enum class GroupAction { leave, dissolve };

// The notice of a leave or dissolve the server did not carry out. Only what a later try can mend
// (no connection, a timeout, a fault of the server) asks to try again; a refusal says what it is.
std::string groupActionFailureText(GroupAction action, const std::exception& error);

} // namespace zuno
