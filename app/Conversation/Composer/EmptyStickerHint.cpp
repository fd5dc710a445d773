/*
 * Builds a leading-aligned card from the title and subtitle; the fill is applied after the stretch
 * and the padding, so it covers both and not just the text.
 */
#include "app/Conversation/Composer/EmptyStickerHint.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View EmptyStickerHint::body() const {
    return VStack(StackOptions{.spacing = 4, .alignment = Alignment::leading},
                  {Text(title).font(Font::callout().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                   Text(subtitle).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())})
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .padding(12)
        .background(ShapeSpec::rounded(10), ZunoTheme::panelElevated());
}

} // namespace zuno
