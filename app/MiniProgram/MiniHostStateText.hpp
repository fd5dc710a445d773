#pragma once
#include <string>

#include "app/MiniProgram/MiniProgramModels.hpp"

namespace zuno {

// The status row's reading of a host state: the case name, and for the two cases with a
// message the message quoted as a string literal would be ("crashed(\"...\")").
std::string miniHostStateText(const MiniHostState& state);

} // namespace zuno
