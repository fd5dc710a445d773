/*
 * Builds the raised card and the round icon button from the theme's colours, so that callers share
 * one fill and outline.
 */
#include "app/Conversation/Composer/ComposerLook.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View raisedCard(const View& content, double cornerRadius, double outlineOpacity, bool continuous) {
    // One shape serves both fill and outline, so the line follows the card's edge at any radius.
    const auto shape = ShapeSpec::rounded(cornerRadius, continuous);
    return content.background(shape, ZunoTheme::panelElevated())
        .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(outlineOpacity), 1));
}

View composerIconButton(const std::string& symbol, const std::string& label, std::function<void()> action) {
    // The frame comes before the background, so the circle fills 36 points rather than hugging the
    // symbol.
    View glyph = SystemImage(symbol)
                     .font(Font::system(17, "semibold"))
                     .frame(36, 36)
                     .foregroundColor(ZunoTheme::textPrimary())
                     .background(ShapeSpec::circle(), ZunoTheme::panelElevated())
                     .overlay(Circle().stroke(ZunoTheme::separator().opacity(0.6), 1));
    return Button(glyph, std::move(action)).accessibilityLabel(label);
}

} // namespace zuno
