#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/async/Asio.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

class ZunoSession;

// What the Me pages share: their look and how they start store operations.
namespace me {

// A list or form over the theme's background, its own background hidden.
ui::View onThemeBackground(const ui::View& content);
// The store's error text as the last section of a page, verbatim in the warning colour; empty
// while there is none.
ui::View errorSection(const std::optional<std::string>& error, const std::string& identifier = "MeError");
// A task that runs to its end even after its page has gone.
void startTask(Task<void> task);
// For a page's appearance task: the work starts as a task of its own, so a page that goes
// does not cut a store load short (its results still land in the shared store).
Task<void> detached(Task<void> work);

} // namespace me
} // namespace zuno
