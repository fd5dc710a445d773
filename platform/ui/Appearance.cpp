/*
 * Fills in opaque bar looks and keeps the process's one set of appearance proxies.
 */
#include "platform/ui/Appearance.hpp"

namespace zuno::ui {

void NavigationBarAppearance::configureWithOpaqueBackground() {
    background = BarBackground::opaque;
    backgroundColor = Color::systemBackground();
    shadowColor = Color{0, 0, 0, 0.3};
}

void TabBarAppearance::configureWithOpaqueBackground() {
    background = BarBackground::opaque;
    backgroundColor = Color::systemBackground();
}

AppearanceProxies& appearance() {
    static AppearanceProxies proxies;
    return proxies;
}

// Assigns over the same object, so references already taken from appearance() stay valid.
void resetAppearance() { appearance() = AppearanceProxies{}; }

} // namespace zuno::ui
