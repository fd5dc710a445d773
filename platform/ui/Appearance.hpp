#pragma once
#include <memory>
#include <optional>

#include "platform/ui/Color.hpp"

namespace zuno::ui {

// The platform's appearance proxies: process-wide looks of bars, tables and collections that
// apply to every one drawn afterwards. The app sets them once at start-up on the main thread;
// the HTML renderer reads them for its bars and lists.

struct TextAttributes {
    std::optional<Color> foregroundColor;
    bool operator==(const TextAttributes&) const = default;
};

struct BarButtonItemAppearance {
    TextAttributes normalTitleTextAttributes;
    bool operator==(const BarButtonItemAppearance&) const = default;
};

enum class BarBackground { platformDefault, opaque, transparent };

struct NavigationBarAppearance {
    BarBackground background = BarBackground::platformDefault;
    std::optional<Color> backgroundColor;
    TextAttributes titleTextAttributes;
    TextAttributes largeTitleTextAttributes;
    std::optional<Color> shadowColor;  // the bottom hairline
    BarButtonItemAppearance buttonAppearance;
    BarButtonItemAppearance backButtonAppearance;

    // An opaque bar in the system background colour with the standard hairline.
    void configureWithOpaqueBackground();
    bool operator==(const NavigationBarAppearance&) const = default;
};

struct TabBarItemStateAppearance {
    std::optional<Color> iconColor;
    TextAttributes titleTextAttributes;
    bool operator==(const TabBarItemStateAppearance&) const = default;
};
struct TabBarItemAppearance {
    TabBarItemStateAppearance normal;
    TabBarItemStateAppearance selected;
    bool operator==(const TabBarItemAppearance&) const = default;
};

struct TabBarAppearance {
    BarBackground background = BarBackground::platformDefault;
    std::optional<Color> backgroundColor;
    TabBarItemAppearance stackedLayoutAppearance;
    TabBarItemAppearance inlineLayoutAppearance;
    TabBarItemAppearance compactInlineLayoutAppearance;

    void configureWithOpaqueBackground();
    bool operator==(const TabBarAppearance&) const = default;
};

struct AppearanceProxies {
    struct Tinted {
        std::optional<Color> tintColor;
    };
    struct Backed {
        std::optional<Color> backgroundColor;
    };
    struct NavigationBar {
        std::optional<Color> tintColor;
        bool isTranslucent = true;
        std::shared_ptr<const NavigationBarAppearance> standardAppearance;
        std::shared_ptr<const NavigationBarAppearance> scrollEdgeAppearance;
        std::shared_ptr<const NavigationBarAppearance> compactAppearance;
    };
    struct TabBar {
        std::shared_ptr<const TabBarAppearance> standardAppearance;
        std::shared_ptr<const TabBarAppearance> scrollEdgeAppearance;
    };

    Tinted view, window;
    Backed tableView, tableViewCell, collectionView;
    NavigationBar navigationBar;
    TabBar tabBar;
};

// The proxies of this process (main thread only).
AppearanceProxies& appearance();
// Back to the platform defaults (tests).
void resetAppearance();

} // namespace zuno::ui
