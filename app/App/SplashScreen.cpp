/*
 * Draws the launch screen from theme colours, shapes and text, with no image asset. The mark is a
 * function of one side length; the screen shows it at 112 and scales it by a state value that
 * starts at 0.96 and is animated to 1.0 on appearance.
 */
#include "app/App/SplashScreen.hpp"

#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Animation.hpp"

namespace zuno {

using namespace ui;

// Radii, sizes and offsets are fractions of s, so the proportions hold at any size: at 112 each
// bubble is about 52.6 by 40.3. The shadow's numbers are fixed and do not scale.
View ZunoLogoMark(double s) {
    return ZStack({RoundedRectangle(0.27 * s, true).fill(ZunoTheme::primary()).frame(s, s),
                   RoundedRectangle(0.13 * s, true).fill(ZunoTheme::onPrimary()).frame(0.47 * s, 0.36 * s).offset(-0.08 * s, -0.08 * s),
                   RoundedRectangle(0.13 * s, true)
                       .fill(ZunoTheme::onPrimary().opacity(0.76))
                       .frame(0.47 * s, 0.36 * s)
                       .offset(0.08 * s, 0.12 * s),
                   Text("Z").font(Font::system(0.36 * s, "black")).foregroundColor(ZunoTheme::primary())})
        .frame(s, s)
        .shadow(ZunoTheme::primary().opacity(0.28), 28, 0, 18)
        .accessibilityIdentifier("ZunoLogoMark");
}

View SplashScreen::body() {
    return ZStack({ColorView(ZunoTheme::background()).ignoresSafeArea(),
                   VStack(StackOptions{.spacing = 16},
                          {ZunoLogoMark(112).scaleEffect(*logoScale),
                           Text("Zunora").font(Font::system(30, "black")).foregroundColor(ZunoTheme::textPrimary()),
                           Text("Zunora").font(Font::system(14, "semibold")).foregroundColor(ZunoTheme::textSecondary())})})
        .accessibilityIdentifier("SplashScreen")
        .onAppear([this] { withAnimation(Animation::easeOut(0.42), [this] { logoScale = 1.0; }); });
}

} // namespace zuno
