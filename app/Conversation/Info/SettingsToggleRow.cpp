/*
 * Lays out a settings row with its label at the left and a circle at the right, both drawn from
 * the given values.
 */
#include "app/Conversation/Info/SettingsToggleRow.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View SettingsToggleRow::body() const {
    return HStack({Label(title, icon), Spacer(),
                   SystemImage(isOn ? "checkmark.circle.fill" : "circle")
                       .foregroundColor(isOn ? ZunoTheme::accent() : ZunoTheme::textSecondary())})
        .foregroundColor(ZunoTheme::textPrimary());
}

} // namespace zuno
