#pragma once
#include <optional>
#include <string>
#include <vector>

namespace zuno {

// The launch arguments and environment of the process, and the machine's name. The entry
// records its arguments once; tests replace them.
namespace processInfo {

void setArguments(std::vector<std::string> arguments);
std::vector<std::string> arguments();
// Whole-element match.
bool hasArgument(const std::string& argument);

// An environment variable; a variable set to the empty text is present.
std::optional<std::string> environment(const std::string& name);

// The host name, or "Linux" when it cannot be read.
std::string hostName();

} // namespace processInfo
} // namespace zuno
