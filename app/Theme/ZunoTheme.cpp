/*
 * Defines the app's palette once as plain RGB values and serves it in two forms. Views get
 * adaptive colours by reference from the accessors, each built on first use and kept for the life
 * of the process. configureAppAppearance writes fixed colours from the same values into the
 * platform's global appearance, so that bars and tables match the views. Nearly all colours have
 * the same light and dark side, which keeps the app dark in both styles.
 */
#include "app/Theme/ZunoTheme.hpp"

#include <memory>

#include "platform/ui/Appearance.hpp"

namespace zuno {

namespace {

// Components run from 0 to 1, not 0 to 255, and alpha is opaque unless given.
struct RGB {
    double red, green, blue, alpha;
    RGB(double r, double g, double b, double a = 1.0) : red(r), green(g), blue(b), alpha(a) {}
};

// Function-local statics: built on first read, once, also when first reads race.
const RGB& brand() {
    // On the 0–255 scale this is about 43, 212, 167; for example, 0.1686 × 255 ≈ 43.
    static const RGB c(0.1686, 0.8314, 0.6549);
    return c;
}
const RGB& brandText() {
    static const RGB c(0.6, 0.9647, 0.8431);
    return c;
}
const RGB& darkBackground() {
    static const RGB c(0.0275, 0.0667, 0.0549);
    return c;
}
const RGB& darkForeground() {
    static const RGB c(0.9529, 1.0, 0.9765);
    return c;
}
const RGB& mutedText() {
    static const RGB c(0.651, 0.7804, 0.7373);
    return c;
}
const RGB& panelRGB() {
    static const RGB c(0.0627, 0.1333, 0.1098);
    return c;
}
const RGB& sentBubbleRGB() {
    static const RGB c(0.0863, 0.3725, 0.2902);
    return c;
}
const RGB& separatorRGB() {
    static const RGB c(0.15, 0.26, 0.22);
    return c;
}

// A fixed platform colour from the components as they are.
ui::Color uiColor(const RGB& c) { return ui::Color{c.red, c.green, c.blue, c.alpha}; }

// Resolves by interface style: the dark side for dark, the light side otherwise.
ui::Color adaptive(const RGB& light, const RGB& dark) { return ui::Color::adaptive(uiColor(light), uiColor(dark)); }

} // namespace

const ui::Color& ZunoTheme::primary() {
    static const ui::Color c = adaptive(brand(), brand());
    return c;
}
const ui::Color& ZunoTheme::accent() {
    static const ui::Color c = adaptive(brandText(), brandText());
    return c;
}
const ui::Color& ZunoTheme::warning() {
    // The one colour whose sides differ: a deep red for the light style and a paler one for the
    // dark.
    static const ui::Color c = adaptive(RGB(0.73, 0.18, 0.13), RGB(1.0, 0.54, 0.5));
    return c;
}
const ui::Color& ZunoTheme::background() {
    static const ui::Color c = adaptive(darkBackground(), darkBackground());
    return c;
}
const ui::Color& ZunoTheme::panel() {
    static const ui::Color c = adaptive(panelRGB(), panelRGB());
    return c;
}
const ui::Color& ZunoTheme::panelElevated() {
    // Declared before the colour that reads it, since statics in a function are initialized in the
    // order control reaches them.
    static const RGB rgb(0.08, 0.19, 0.15);
    static const ui::Color c = adaptive(rgb, rgb);
    return c;
}
const ui::Color& ZunoTheme::sentBubble() {
    static const ui::Color c = adaptive(sentBubbleRGB(), sentBubbleRGB());
    return c;
}
const ui::Color& ZunoTheme::textPrimary() {
    static const ui::Color c = adaptive(darkForeground(), darkForeground());
    return c;
}
const ui::Color& ZunoTheme::textSecondary() {
    static const ui::Color c = adaptive(mutedText(), mutedText());
    return c;
}
const ui::Color& ZunoTheme::separator() {
    static const ui::Color c = adaptive(separatorRGB(), separatorRGB());
    return c;
}
const ui::Color& ZunoTheme::onPrimary() {
    // Copies the background colour. Calling the accessor builds that static first if needed, so
    // the order in which the accessors are first used doesn't matter.
    static const ui::Color c = background();
    return c;
}
const ui::Color& ZunoTheme::onSentBubble() {
    static const ui::Color c = textPrimary();
    return c;
}

// Uses the fixed colours, not the adaptive accessors, so a change to a shared value above reaches
// both, but a change inside an accessor doesn't reach the bars.
void ZunoTheme::configureAppAppearance() {
    auto& a = ui::appearance();
    a.view.tintColor = uiColor(brand());
    a.window.tintColor = uiColor(brand());
    a.tableView.backgroundColor = uiColor(darkBackground());
    a.tableViewCell.backgroundColor = uiColor(panelRGB());
    a.collectionView.backgroundColor = uiColor(darkBackground());

    auto nav = std::make_shared<ui::NavigationBarAppearance>();
    // Comes before the colour assignments, so that they are applied on top of the opaque base.
    nav->configureWithOpaqueBackground();
    nav->backgroundColor = uiColor(darkBackground());
    nav->titleTextAttributes = {uiColor(darkForeground())};
    nav->largeTitleTextAttributes = {uiColor(darkForeground())};
    nav->shadowColor = uiColor(separatorRGB());
    nav->buttonAppearance.normalTitleTextAttributes = {uiColor(brand())};
    nav->backButtonAppearance.normalTitleTextAttributes = {uiColor(brand())};

    a.navigationBar.tintColor = uiColor(brand());
    a.navigationBar.isTranslucent = false;
    // All three slots point to the same object, so the bar looks alike in each state, and a later
    // change through one slot shows in the others.
    a.navigationBar.standardAppearance = nav;
    a.navigationBar.scrollEdgeAppearance = nav;
    a.navigationBar.compactAppearance = nav;

    auto tab = std::make_shared<ui::TabBarAppearance>();
    tab->configureWithOpaqueBackground();
    tab->backgroundColor = uiColor(panelRGB());
    tab->stackedLayoutAppearance.selected.iconColor = uiColor(brand());
    tab->stackedLayoutAppearance.selected.titleTextAttributes = {uiColor(brand())};
    tab->stackedLayoutAppearance.normal.iconColor = uiColor(mutedText());
    tab->stackedLayoutAppearance.normal.titleTextAttributes = {uiColor(mutedText())};

    // Shared by both slots, as with the navigation bar, so the tab bar keeps its look when content
    // scrolls to its edge.
    a.tabBar.standardAppearance = tab;
    a.tabBar.scrollEdgeAppearance = tab;
}

} // namespace zuno
