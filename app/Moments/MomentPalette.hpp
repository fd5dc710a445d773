/*
 * Declares a set of named colours, each with a light and a dark form, reached through static
 * accessors that build on the two helpers rgb and adaptive.
 */
#pragma once
#include "platform/ui/Color.hpp"

namespace zuno {

// The moments pages' own palette: light and dark pairs, independent of the app theme.
class NativeMomentColors {
public:
    // The class only groups static functions, so no instance can be made.
    NativeMomentColors() = delete;

    static ui::Color rgb(double r, double g, double b, double a = 1);
    static ui::Color adaptive(const ui::Color& light, const ui::Color& dark);

    // These references point to objects with static lifetime, so a caller may keep them.
    static const ui::Color& background();
    static const ui::Color& navigationBackground();
    static const ui::Color& primaryText();
    static const ui::Color& secondaryText();
    static const ui::Color& tertiaryText();
    static const ui::Color& linkText();
    static const ui::Color& separator();
    static const ui::Color& actionBackground();
    static const ui::Color& socialBackground();
    static const ui::Color& socialSeparator();
    static const ui::Color& likeText();
    static const ui::Color& commentInputBackground();
    static const ui::Color& commentInputText();
    static const ui::Color& avatarBackground();
    static const ui::Color& coverFallbackTop();
    static const ui::Color& coverFallbackBottom();
};

} // namespace zuno
