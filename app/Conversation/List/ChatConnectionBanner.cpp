/*
 * Draws the connection card from a state, a count and a retry action, keeping nothing between
 * builds. The state supplies the texts, the symbol and the tone, and the tone's colour ties
 * together the icon, the count, the retry button and the border.
 */
#include "app/Conversation/List/ChatConnectionBanner.hpp"

#include "app/Conversation/List/ConnectionTint.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

Color ChatConnectionBanner::tint() const { return connectionTint(state.tone()); }

View ChatConnectionBanner::body() const {
    const Color c = tint();
    Children titleRow{Text(state.title()).font(Font::subheadline().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary())};
    // Zero or a negative count shows no pill; a count of 3 shows \"3 条待发送\" beside the title.
    if (pendingCount > 0)
        titleRow.push_back(Text(std::to_string(pendingCount) + " 条待发送")
                               .font(Font::caption2().weighted("semibold"))
                               .foregroundColor(c)
                               .padding(EdgeInsets{2, 6, 2, 6})
                               .background(Capsule(true).fill(c.opacity(0.12))));
    Children row{
        SystemImage(state.symbolName())
            .font(Font::system(16, "semibold"))
            .foregroundColor(c)
            .frame(30, 30)
            .background(Circle().fill(c.opacity(0.12))),
        VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
               {HStack(StackOptions{.spacing = 6}, std::move(titleRow)),
                Text(state.detail()).font(Font::caption()).foregroundColor(ZunoTheme::textSecondary()).lineLimit(2)}),
        Spacer(8)};
    // The caller's function goes to the button without a check for being empty, so it should be
    // set whenever the state can be retried.
    if (state.isRetryable())
        row.push_back(Button(SystemImage("arrow.clockwise")
                                 .font(Font::system(14, "bold"))
                                 .frame(32, 32)
                                 .foregroundColor(ZunoTheme::onPrimary())
                                 .background(Circle().fill(c)),
                             retry)
                          .buttonStyle("plain")
                          .accessibilityLabel("重新连接")
                          .accessibilityIdentifier("ChatConnectionBannerRetry"));
    // The fainter uses of the tint differ in strength: 0.12 behind the icon and the count, 0.22
    // for this border.
    return HStack(StackOptions{.spacing = 10}, std::move(row))
        .padding(Edges::horizontal, 12)
        .padding(Edges::vertical, 10)
        .background(ShapeSpec::rounded(12, true), ZunoTheme::panel().opacity(0.94))
        .overlay(RoundedRectangle(12, true).stroke(c.opacity(0.22), 1))
        .accessibilityIdentifier("ChatConnectionBanner");
}

} // namespace zuno
