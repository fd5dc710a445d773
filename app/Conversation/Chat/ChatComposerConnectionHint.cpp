/*
 * Builds the strip shown above the composer from the connection state and the number of waiting
 * messages. The state supplies the symbol and decides whether a retry button is offered; the count
 * decides the wording.
 */
#include "app/Conversation/Chat/ChatComposerConnectionHint.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

std::string ChatComposerConnectionHint::text() const {
    // A count of 3 gives "已保存 3 条，恢复连接后发送"; zero takes the general offline line below, so the
    // strip never speaks of 0 saved messages.
    if (pendingCount > 0) return "已保存 " + std::to_string(pendingCount) + " 条，恢复连接后发送";
    return "当前离线，发送内容会先保存在本机";
}

View ChatComposerConnectionHint::body() const {
    Children row{SystemImage(state.symbolName()).font(Font::caption().weighted("bold")),
                 Text(text()).font(Font::caption().weighted("medium")).lineLimit(1).minimumScaleFactor(0.82),
                 Spacer()};
    // Added after the spacer, which pushes the button to the trailing edge.
    if (state.isRetryable())
        row.push_back(Button("重试", retry).font(Font::caption().weighted("semibold")).accessibilityIdentifier("ChatComposerConnectionHintRetry"));
    return HStack(StackOptions{.spacing = 8}, std::move(row))
        .foregroundColor(ZunoTheme::textSecondary())
        .padding(Edges::horizontal, 14)
        .padding(Edges::vertical, 7)
        .background(ZunoTheme::panel().opacity(0.9))
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.35)).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::top)
        .accessibilityIdentifier("ChatComposerConnectionHint");
}

} // namespace zuno
