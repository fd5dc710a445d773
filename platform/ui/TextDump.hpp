#pragma once
#include <string>

#include "platform/ui/Host.hpp"

namespace zuno::ui {

// An indented outline of what is on screen: node kinds, texts, symbols, identifiers and
// state flags, then each presented layer. For debugging and test failure messages.
std::string dumpTree(const Host& host);
std::string dumpNode(const Node& node);

} // namespace zuno::ui
