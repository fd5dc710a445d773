/*
 * Builds one column of icon, title and a fixed caption, stretched over all the space it is offered
 * and painted on the theme background; the identifier goes on the outermost view, so it names the
 * whole screen.
 */
#include "app/App/ShellPlaceholders.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

View TabPlaceholder(const std::string& identifier, const std::string& title) {
    return VStack(StackOptions{.spacing = 10},
                  {SystemImage("hammer").font(Font::system(34, "semibold")).foregroundColor(ZunoTheme::primary()),
                   Text(title).font(Font::title2().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                   Text("即将推出").font(Font::callout()).foregroundColor(ZunoTheme::textSecondary())})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .accessibilityIdentifier(identifier);
}

} // namespace zuno
