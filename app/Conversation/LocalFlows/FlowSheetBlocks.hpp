#pragma once
#include <functional>
#include <string>

#include "platform/ui/State.hpp"
#include "platform/ui/View.hpp"

namespace zuno::flowBlocks {

// The small views every local flow draws with, so all flows look alike.
ui::View flowHeader(const std::string& title, const std::string& subtitle, const std::string& symbol);
ui::View searchField(const std::string& placeholder, const ui::Binding<std::string>& text);
ui::View primaryAction(const std::string& title, const std::string& symbol, bool disabled, std::function<void()> action);
ui::View secondaryAction(const std::string& title, const std::string& symbol, std::function<void()> action);
ui::View toggleChip(const std::string& title, const std::string& symbol, const ui::Binding<bool>& isOn);
ui::View bottomConfirmBar(const std::string& title, const std::string& subtitle, const std::string& actionTitle, bool disabled,
                          std::function<void()> action);
// The file and location flows' own buttons: accent text on a faint accent fill.
ui::View accentAction(const ui::View& label, std::function<void()> action);

} // namespace zuno::flowBlocks
