/*
 * Maps each connection tone to a colour, mostly from the theme.
 */
#include "app/Conversation/List/ConnectionTint.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

ui::Color connectionTint(ChatConnectionTone tone) {
    switch (tone) {
    case ChatConnectionTone::neutral: return ZunoTheme::primary();
    case ChatConnectionTone::warning: return ZunoTheme::warning();
    case ChatConnectionTone::danger: return ui::Color::rgb(0.86, 0.18, 0.20);
    case ChatConnectionTone::success: return ZunoTheme::accent();
    }
    // Reached when the value matches none of the cases; it then gets the neutral colour.
    return ZunoTheme::primary();
}

} // namespace zuno
