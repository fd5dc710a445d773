/*
 * Defines the palette's accessors through one macro, which pairs a light and a dark colour by way
 * of rgb and adaptive. An accessor added here must also be declared in the class, and the macro is
 * undefined again after its last use.
 */
#include "app/Moments/MomentPalette.hpp"

namespace zuno {

ui::Color NativeMomentColors::rgb(double r, double g, double b, double a) { return ui::Color::rgb(r, g, b, a); }

ui::Color NativeMomentColors::adaptive(const ui::Color& light, const ui::Color& dark) { return ui::Color::adaptive(light, dark); }

// Function-local statics: each colour is built once, on first read.
#define ZUNO_MOMENT_COLOR(name, lr, lg, lb, la, dr, dg, db, da)                  \
    const ui::Color& NativeMomentColors::name() {                                 \
        static const ui::Color c = adaptive(rgb(lr, lg, lb, la), rgb(dr, dg, db, da)); \
        return c;                                                                 \
    }

// Arguments are red, green, blue and alpha for light, then the same four for dark, each from 0 to
// 1. Only navigationBackground is translucent, at 0.96 in both. linkText and likeText are equal in
// light but differ in dark, so neither can stand in for the other.
ZUNO_MOMENT_COLOR(background, 1, 1, 1, 1, 0.04, 0.045, 0.05, 1)
ZUNO_MOMENT_COLOR(navigationBackground, 1, 1, 1, 0.96, 0.04, 0.045, 0.05, 0.96)
ZUNO_MOMENT_COLOR(primaryText, 0.07, 0.07, 0.08, 1, 0.93, 0.94, 0.95, 1)
ZUNO_MOMENT_COLOR(secondaryText, 0.46, 0.47, 0.50, 1, 0.61, 0.63, 0.67, 1)
ZUNO_MOMENT_COLOR(tertiaryText, 0.62, 0.63, 0.66, 1, 0.43, 0.45, 0.49, 1)
ZUNO_MOMENT_COLOR(linkText, 0.30, 0.39, 0.56, 1, 0.55, 0.66, 0.88, 1)
ZUNO_MOMENT_COLOR(separator, 0.90, 0.90, 0.92, 1, 0.18, 0.19, 0.21, 1)
ZUNO_MOMENT_COLOR(actionBackground, 0.94, 0.95, 0.96, 1, 0.16, 0.17, 0.19, 1)
ZUNO_MOMENT_COLOR(socialBackground, 0.95, 0.95, 0.96, 1, 0.13, 0.14, 0.16, 1)
ZUNO_MOMENT_COLOR(socialSeparator, 0.86, 0.87, 0.89, 1, 0.24, 0.25, 0.28, 1)
ZUNO_MOMENT_COLOR(likeText, 0.30, 0.39, 0.56, 1, 0.62, 0.72, 0.92, 1)
ZUNO_MOMENT_COLOR(commentInputBackground, 0.95, 0.96, 0.97, 1, 0.16, 0.17, 0.19, 1)
ZUNO_MOMENT_COLOR(avatarBackground, 0.93, 0.95, 0.95, 1, 0.14, 0.16, 0.17, 1)
ZUNO_MOMENT_COLOR(coverFallbackTop, 0.44, 0.58, 0.54, 1, 0.10, 0.20, 0.17, 1)
ZUNO_MOMENT_COLOR(coverFallbackBottom, 0.20, 0.33, 0.30, 1, 0.05, 0.09, 0.08, 1)

#undef ZUNO_MOMENT_COLOR

// The input's text is the main text colour itself.
const ui::Color& NativeMomentColors::commentInputText() { return primaryText(); }

} // namespace zuno
