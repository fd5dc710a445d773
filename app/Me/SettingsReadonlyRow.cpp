/*
 * Lays out a fixed symbol, title and value row; the identifier comes from the title alone, so a
 * changing value keeps it, while two rows with equal titles would share it.
 */
#include "app/Me/SettingsReadonlyRow.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View SettingsReadonlyRow::body() const {
    return HStack(StackOptions{.spacing = 10},
                  {SystemImage(icon)
                       .font(Font::system(16, "semibold"))
                       .frame(28, 28)
                       .foregroundColor(ZunoTheme::primary())
                       .background(Circle().fill(ZunoTheme::primary().opacity(0.12))),
                   Text(title), Spacer(), Text(value).foregroundColor(ZunoTheme::textSecondary())})
        .accessibilityIdentifier("SettingsRow-" + title);
}

} // namespace zuno
