#pragma once
#include "platform/ui/Color.hpp"

namespace zuno {

// The app's one source of colour: a dark, green-tinted palette. Every public colour is an
// adaptive light/dark pair (only `warning` differs between the two), built once on first read.
class ZunoTheme {
public:
    ZunoTheme() = delete;

    static const ui::Color& primary();
    static const ui::Color& accent();
    static const ui::Color& warning();
    static const ui::Color& background();
    static const ui::Color& panel();
    static const ui::Color& panelElevated();
    static const ui::Color& sentBubble();
    static const ui::Color& textPrimary();
    static const ui::Color& textSecondary();
    static const ui::Color& separator();
    static const ui::Color& onPrimary();
    static const ui::Color& onSentBubble();

    // Hands the palette to the platform's bars, tables and collections. Called once by the
    // application at start-up, on the main thread, before the first screen is built.
    static void configureAppAppearance();
};

} // namespace zuno
