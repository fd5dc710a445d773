#pragma once
#include <optional>
#include <string>

namespace zuno {

// Whether the app has somewhere to keep things: its data and cache folders exist (made 0700 when
// they do not) and a file can be written in each. Nothing when they can; else a message for the
// person who started the app, naming the folder, why it failed and what to do.
std::optional<std::string> dataFolderProblem();

} // namespace zuno
