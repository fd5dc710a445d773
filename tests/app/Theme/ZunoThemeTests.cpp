/*
 * Pins the theme's colours and what they turn into. The first test resolves the public colours for
 * light and dark, using a table of wanted components. The later ones call
 * `configureAppAppearance()`, which writes into shared appearance settings, and then read the
 * result from those settings or from a rendered page. Because that state outlives a single test,
 * they run in a fixture that resets it on both sides.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Appearance.hpp"
#include "platform/ui/HtmlRenderer.hpp"
#include "platform/ui/TestHost.hpp"

using namespace zuno;
using ui::Color;
using ui::ColorScheme;

namespace {

// One row of the table: a public colour and the components it should give in each style.
struct Expected {
    const char* name;
    // Holds the accessor, not its value, so the test can call it twice and compare the addresses
    // it returns.
    std::function<const Color&()> colour;
    Color light, dark;
};

// Compares channel by channel, so a failure names the channel as well as the row and style in
// `what`. `EXPECT_DOUBLE_EQ` allows for rounding in the last places, not for a visible difference.
void expectComponents(const Color& actual, const Color& want, const std::string& what) {
    EXPECT_DOUBLE_EQ(actual.red, want.red) << what;
    EXPECT_DOUBLE_EQ(actual.green, want.green) << what;
    EXPECT_DOUBLE_EQ(actual.blue, want.blue) << what;
    EXPECT_DOUBLE_EQ(actual.alpha, want.alpha) << what;
}

TEST(ZunoTheme, PublicColoursResolvePerInterfaceStyle) {
    // Given as red, green and blue; alpha stays at its default, so the alpha check asks the theme
    // for that same default.
    const Color brand{0.1686, 0.8314, 0.6549}, background{0.0275, 0.0667, 0.0549}, foreground{0.9529, 1.0, 0.9765};
    // Warning is the one row whose light and dark values differ. The others repeat one value,
    // which still proves that the dark side was set to it.
    const std::vector<Expected> table = {
        {"primary", ZunoTheme::primary, brand, brand},
        {"accent", ZunoTheme::accent, {0.6, 0.9647, 0.8431}, {0.6, 0.9647, 0.8431}},
        {"warning", ZunoTheme::warning, {0.73, 0.18, 0.13}, {1.0, 0.54, 0.5}},
        {"background", ZunoTheme::background, background, background},
        {"panel", ZunoTheme::panel, {0.0627, 0.1333, 0.1098}, {0.0627, 0.1333, 0.1098}},
        {"panelElevated", ZunoTheme::panelElevated, {0.08, 0.19, 0.15}, {0.08, 0.19, 0.15}},
        {"sentBubble", ZunoTheme::sentBubble, {0.0863, 0.3725, 0.2902}, {0.0863, 0.3725, 0.2902}},
        {"textPrimary", ZunoTheme::textPrimary, foreground, foreground},
        {"textSecondary", ZunoTheme::textSecondary, {0.651, 0.7804, 0.7373}, {0.651, 0.7804, 0.7373}},
        {"separator", ZunoTheme::separator, {0.15, 0.26, 0.22}, {0.15, 0.26, 0.22}},
        {"onPrimary", ZunoTheme::onPrimary, background, background},
        {"onSentBubble", ZunoTheme::onSentBubble, foreground, foreground},
    };
    for (const auto& row : table) {
        const Color& c = row.colour();
        // Demanded even where both styles look alike: the flag tells whether a colour has a dark
        // side, not whether that side differs.
        EXPECT_TRUE(c.hasDark) << row.name << " follows the interface style";
        expectComponents(c.resolved(ColorScheme::light), row.light, std::string(row.name) + " light");
        expectComponents(c.resolved(ColorScheme::dark), row.dark, std::string(row.name) + " dark");
        // Compares addresses, not values: a colour built anew on each call would fail here.
        EXPECT_EQ(&c, &row.colour()) << row.name << " is built once and shared";
    }
    // The text colours on filled areas are tied to existing colours: changing the background must
    // change `onPrimary` with it.
    EXPECT_EQ(ZunoTheme::onPrimary(), ZunoTheme::background());
    EXPECT_EQ(ZunoTheme::onSentBubble(), ZunoTheme::textPrimary());
}

// Resets the shared appearance before and after a test, so neither an earlier test nor this one
// leaks its settings into the next.
class ThemeAppearance : public ::testing::Test {
protected:
    void SetUp() override { ui::resetAppearance(); }
    void TearDown() override { ui::resetAppearance(); }
};

TEST_F(ThemeAppearance, BarsTablesAndTintTakeTheFixedBaseColours) {
    ZunoTheme::configureAppAppearance();
    const auto& a = ui::appearance();
    // Written out as plain components without a dark side, unlike the public colours above, which
    // carry one.
    const Color brand{0.1686, 0.8314, 0.6549}, dark{0.0275, 0.0667, 0.0549}, fg{0.9529, 1.0, 0.9765},
        muted{0.651, 0.7804, 0.7373}, panel{0.0627, 0.1333, 0.1098}, line{0.15, 0.26, 0.22};

    EXPECT_EQ(a.view.tintColor, brand);
    EXPECT_EQ(a.window.tintColor, brand);
    EXPECT_EQ(a.tableView.backgroundColor, dark);
    EXPECT_EQ(a.tableViewCell.backgroundColor, panel);
    EXPECT_EQ(a.collectionView.backgroundColor, dark);
    // Fixed colours: the same whatever the interface style.
    EXPECT_FALSE(a.tableView.backgroundColor->hasDark);

    EXPECT_EQ(a.navigationBar.tintColor, brand);
    EXPECT_FALSE(a.navigationBar.isTranslucent);
    auto nav = a.navigationBar.standardAppearance;
    // An ASSERT, because the lines below dereference it.
    ASSERT_TRUE(nav);
    EXPECT_EQ(nav, a.navigationBar.scrollEdgeAppearance) << "one appearance object for every bar state";
    EXPECT_EQ(nav, a.navigationBar.compactAppearance);
    EXPECT_EQ(nav->background, ui::BarBackground::opaque);
    EXPECT_EQ(nav->backgroundColor, dark);
    EXPECT_EQ(nav->titleTextAttributes.foregroundColor, fg);
    EXPECT_EQ(nav->largeTitleTextAttributes.foregroundColor, fg);
    EXPECT_EQ(nav->shadowColor, line);
    EXPECT_EQ(nav->buttonAppearance.normalTitleTextAttributes.foregroundColor, brand);
    EXPECT_EQ(nav->backButtonAppearance.normalTitleTextAttributes.foregroundColor, brand);

    auto tab = a.tabBar.standardAppearance;
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab, a.tabBar.scrollEdgeAppearance);
    EXPECT_EQ(tab->background, ui::BarBackground::opaque);
    EXPECT_EQ(tab->backgroundColor, panel);
    // Selected items take the brand colour and the rest the muted one, for icon and title alike,
    // so the two cannot drift apart.
    EXPECT_EQ(tab->stackedLayoutAppearance.selected.iconColor, brand);
    EXPECT_EQ(tab->stackedLayoutAppearance.selected.titleTextAttributes.foregroundColor, brand);
    EXPECT_EQ(tab->stackedLayoutAppearance.normal.iconColor, muted);
    EXPECT_EQ(tab->stackedLayoutAppearance.normal.titleTextAttributes.foregroundColor, muted);
    // Equal to a default-constructed value, so a setting added to the inline layout would show up
    // here.
    EXPECT_EQ(tab->inlineLayoutAppearance, ui::TabBarItemAppearance{}) << "inline layouts are left alone";
}

// The smallest page that renders, with no colours of its own, so the bar variables must come from
// the appearance.
struct Blank : ui::Component {
    ui::View body() override { return ui::Text("x"); }
};

TEST_F(ThemeAppearance, ThePageCarriesTheConfiguredBarColours) {
    // Builds a new host on each call, so the second page is drawn from the settings in force after
    // configuring.
    auto page = [] {
        ui::TestHost t(std::make_shared<Blank>());
        return ui::HtmlRenderer::toHtml(ui::HtmlRenderer().render(t.host()));
    };
    // Taken before configuring, as proof that the variables found later come from that call.
    EXPECT_EQ(page().find("--nav-bg"), std::string::npos) << "nothing before start-up";
    ZunoTheme::configureAppAppearance();
    const auto html = page();
    // Looks for variable name and colour as one string, so the right colour under the wrong name
    // does not pass. Navigation bar, tab bar and selected item have three different colours, which
    // would reveal a mix-up.
    EXPECT_NE(html.find("--nav-bg:" + ui::cssColor(Color{0.0275, 0.0667, 0.0549}, ColorScheme::light)), std::string::npos) << html;
    EXPECT_NE(html.find("--tab-bg:" + ui::cssColor(Color{0.0627, 0.1333, 0.1098}, ColorScheme::light)), std::string::npos) << html;
    EXPECT_NE(html.find("--tab-on:" + ui::cssColor(Color{0.1686, 0.8314, 0.6549}, ColorScheme::light)), std::string::npos) << html;
}

} // namespace
