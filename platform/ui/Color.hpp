#pragma once
#include <optional>
#include <string>

namespace zuno::ui {

enum class ColorScheme { light, dark };

// An sRGB colour with opacity, optionally with its own dark-appearance variant.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool hasDark = false;
    double darkRed = 0, darkGreen = 0, darkBlue = 0, darkAlpha = 1;
    // A named platform colour ("accent", "primary") resolved by the palette of the renderer.
    std::string name;

    Color() = default;
    Color(double r, double g, double b, double a = 1) : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const Color&) const = default;

    static Color rgb(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
    static Color white(double w, double a = 1) { return Color{w, w, w, a}; }
    static Color adaptive(const Color& light, const Color& dark) {
        Color c = light;
        c.hasDark = true;
        c.darkRed = dark.red;
        c.darkGreen = dark.green;
        c.darkBlue = dark.blue;
        c.darkAlpha = dark.alpha;
        return c;
    }
    static Color named(std::string n, const Color& fallback) {
        Color c = fallback;
        c.name = std::move(n);
        return c;
    }

    // Multiplies the opacity, as the platform's opacity(_:) on a colour does.
    Color opacity(double o) const {
        Color c = *this;
        c.alpha *= o;
        c.darkAlpha *= o;
        return c;
    }

    Color resolved(ColorScheme scheme) const {
        if (scheme == ColorScheme::dark && hasDark) return Color{darkRed, darkGreen, darkBlue, darkAlpha};
        return Color{red, green, blue, alpha};
    }

    static Color clear() { return Color{0, 0, 0, 0}; }
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color whiteColor() { return Color{1, 1, 1, 1}; }
    static Color red_() { return Color{1, 0.23, 0.19, 1}; }
    static Color yellow() { return Color{1, 0.8, 0, 1}; }
    static Color green_() { return Color{0.2, 0.78, 0.35, 1}; }
    static Color blue_() { return Color{0, 0.48, 1, 1}; }
    static Color orange() { return Color{1, 0.58, 0, 1}; }
    static Color gray() { return Color{0.56, 0.56, 0.58, 1}; }
    // The platform's adaptive label colours.
    static Color label() { return adaptive(Color{0, 0, 0, 1}, Color{1, 1, 1, 1}); }
    static Color secondaryLabel() { return adaptive(Color{0.24, 0.24, 0.26, 0.6}, Color{0.92, 0.92, 0.96, 0.6}); }
    static Color systemBackground() { return adaptive(Color{1, 1, 1, 1}, Color{0, 0, 0, 1}); }
};

// A CSS colour text, e.g. "rgba(255,0,0,0.500)".
std::string cssColor(const Color& c, ColorScheme scheme);

} // namespace zuno::ui
