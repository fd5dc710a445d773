/*
 * Gives the Me pages their shared background, error section and way to start work on the main
 * executor.
 */
#include "app/Me/MeScreenSupport.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"

namespace zuno::me {

using namespace ui;

View onThemeBackground(const View& content) {
    // The content's own background is hidden because it would otherwise cover the theme colour
    // behind it.
    return content.scrollContentBackgroundHidden().background(ColorView(ZunoTheme::background()).ignoresSafeArea());
}

View errorSection(const std::optional<std::string>& error, const std::string& identifier) {
    if (!error) return EmptyView();
    return Section({Text(*error).font(Font::caption()).foregroundColor(ZunoTheme::warning()).accessibilityIdentifier(identifier)});
}

void startTask(Task<void> task) { spawnDetached(mainExecutor(), std::move(task), "[Me]"); }

Task<void> detached(Task<void> work) {
    // The work is spawned and not awaited, so this coroutine finishes without waiting for its
    // result.
    startTask(std::move(work));
    co_return;
}

} // namespace zuno::me
