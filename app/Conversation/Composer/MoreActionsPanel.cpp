/*
 * Builds the grid of action buttons from moreActionAllCases(), so its content and order follow
 * that list. Each button sets a caption under a symbol tile, and a tap hands its action to
 * openAction; nothing is opened here.
 */
#include "app/Conversation/Composer/MoreActionsPanel.hpp"

#include <string>

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

namespace {

// The symbol is framed before the background and outline are applied, so both take the full 42 by
// 42 tile and not just the glyph.
View panelButton(const std::string& title, const std::string& symbol, std::function<void()> action) {
    const auto shape = ShapeSpec::rounded(10);
    View label = VStack(StackOptions{.spacing = 6},
                        {SystemImage(symbol)
                             .font(Font::system(18, "semibold"))
                             .frame(42, 42)
                             .foregroundColor(ZunoTheme::textPrimary())
                             .background(shape, ZunoTheme::panelElevated())
                             .overlay(Shape(shape).stroke(ZunoTheme::separator().opacity(0.55), 1)),
                         Text(title).font(Font::caption2()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(1)})
                     .frame(FrameSpec{.maxWidth = infinity});
    return Button(label, std::move(action)).accessibilityLabel(title);
}

} // namespace

View MoreActionsPanel::body() const {
    Children buttons;
    for (MoreAction action : moreActionAllCases()) {
        // The handler holds its own copy of openAction, so a tap does not reach back into this
        // struct.
        View b = panelButton(std::string(moreActionTitle(action)), std::string(moreActionIcon(action)),
                             [open = openAction, action] {
                                 if (open) open(action);
                             });
        b->id = std::string(moreActionRawValue(action));
        buttons.push_back(b);
    }
    // Eight actions over four columns give two full rows; a ninth would start a third.
    std::vector<GridColumn> columns(4, GridColumn::flexible());
    return LazyVGrid(columns, 12, std::move(buttons))
        .padding(EdgeInsets{.top = 0, .leading = 14, .bottom = 14, .trailing = 14})
        .frame(FrameSpec{.maxWidth = infinity})
        .accessibilityIdentifier("MoreActionsPanel");
}

} // namespace zuno
