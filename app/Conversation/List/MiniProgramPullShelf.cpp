/*
 * Builds a rounded panel with a heading row and, under it, a row of four fixed shortcut tiles. The
 * chevron at the end of the heading is the one control that navigates. The tiles are made from
 * literal titles and symbol names, so another shortcut means another literal in the second row.
 */
#include "app/Conversation/List/MiniProgramPullShelf.hpp"

#include "app/Conversation/List/ConversationListDestination.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The unbounded maximum width lets the tiles share the row between them instead of hugging their
// titles. A title is held to one line and may shrink to 80% of its size, which keeps the tiles the
// same height.
View MiniProgramShortcut::body() const {
    return VStack(StackOptions{.spacing = 7},
                  {SystemImage(icon)
                       .font(Font::system(17, "semibold"))
                       .foregroundColor(ZunoTheme::onPrimary())
                       .frame(40, 40)
                       .background(ShapeSpec::rounded(12, true), ZunoTheme::primary()),
                   Text(title)
                       .font(Font::caption2().weighted("medium"))
                       .foregroundColor(ZunoTheme::textSecondary())
                       .lineLimit(1)
                       .minimumScaleFactor(0.8)})
        .frame(FrameSpec{.maxWidth = infinity});
}

View MiniProgramPullShelf::body() const {
    // The link shows only a symbol, so the accessibility label is what gives it a readable name.
    View link = NavigationLink(ConversationListDestination::miniPrograms(),
                               SystemImage("chevron.right")
                                   .font(Font::caption().weighted("bold"))
                                   .foregroundColor(ZunoTheme::textSecondary())
                                   .frame(28, 28)
                                   .background(Circle().fill(ZunoTheme::panelElevated())))
                    .accessibilityLabel("查看全部小程序")
                    .accessibilityIdentifier("MiniProgramPullShelfLink");
    return VStack(StackOptions{.spacing = 10, .alignment = Alignment::leading},
                  {HStack({Text("小程序").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()), Spacer(), link}),
                   HStack(StackOptions{.spacing = 10},
                          {MiniProgramShortcut{"群文件", "folder"}.body(), MiniProgramShortcut{"Zuno便签", "note.text"}.body(),
                           MiniProgramShortcut{"投票", "chart.bar"}.body(),
                           MiniProgramShortcut{"扫一扫", "qrcode.viewfinder"}.body()})})
        .padding(12)
        .background(ShapeSpec::rounded(18, true), ZunoTheme::panel().opacity(0.92))
        .overlay(RoundedRectangle(18, true).stroke(ZunoTheme::primary().opacity(0.18), 1))
        .accessibilityIdentifier("MiniProgramPullShelf");
}

} // namespace zuno
