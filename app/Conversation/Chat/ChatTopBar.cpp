/*
 * Draws the header of a chat and the round button that opens the conversation's information. Both
 * are plain values rebuilt from a conversation summary: they keep no state and report taps through
 * the callbacks they were given. The button is a view of its own that the caller passes to the bar
 * as `accessory`, so the bar itself needs no knowledge of what it opens.
 */
#include "app/Conversation/Chat/ChatTopBar.hpp"

#include "app/Conversation/List/ConversationAvatar.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The line under the title follows the conversation's kind. Only a direct chat looks at `sealed`;
// the two kinds with members show the count, so a discussion of 3 reads "3 人 · 快速讨论".
std::string ChatTopBar::subtitle() const {
    switch (conversation.kind) {
    // Said only when true: without the key texts go out as they are written.
    case ConversationKind::direct: return sealed ? "端到端加密" : "未加密，消息以明文发送";
    case ConversationKind::discussion: return std::to_string(conversation.memberCount) + " 人 · 快速讨论";
    case ConversationKind::group: return std::to_string(conversation.memberCount) + " 人 · 群聊";
    case ConversationKind::system: return "账号、安全和服务通知";
    }
    // Reached only if `kind` holds a value outside the listed cases; the switch has no default, so
    // compilers can warn when a new kind is not handled.
    return {};
}

// Without an accessory a clear 38 by 38 square takes its place, the same size as the back button,
// so the title keeps the same room either way. The hairline is an overlay along the bottom edge
// and therefore adds no height.
View ChatTopBar::body() const {
    return HStack(StackOptions{.spacing = 10},
                  {Button(SystemImage("chevron.left")
                              .font(Font::system(18, "semibold"))
                              .foregroundColor(ZunoTheme::textPrimary())
                              .frame(38, 38)
                              .background(Circle().fill(ZunoTheme::panelElevated())),
                          dismiss)
                       .accessibilityLabel("关闭")
                       .accessibilityIdentifier("ChatBackButton"),
                   ConversationAvatar{conversation, 38}.body(),
                   VStack(StackOptions{.spacing = 2, .alignment = Alignment::leading},
                          {Text(conversation.title)
                               .font(Font::headline())
                               .foregroundColor(ZunoTheme::textPrimary())
                               .lineLimit(1)
                               .accessibilityIdentifier("ChatTitle"),
                           Text(subtitle())
                               .font(Font::caption2())
                               .foregroundColor(ZunoTheme::textSecondary())
                               .lineLimit(1)
                               .accessibilityIdentifier("ChatSubtitle")}),
                   Spacer(0), accessory ? *accessory : ColorView(Color::clear()).frame(38, 38)})
        .padding(EdgeInsets{10, 12, 9, 12})
        .background(ZunoTheme::background().opacity(0.96))
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::bottom)
        .accessibilityIdentifier("ChatTopBar");
}

View ChatInfoButton::body() const {
    // This flag alone picks the symbol, the spoken label and the identifier, so the three always
    // agree. It is separate from `kind`, which the bar's subtitle goes by.
    const bool group = conversation.isGroup;
    return Button(SystemImage(group ? "person.2" : "ellipsis")
                      .font(Font::system(17, "semibold"))
                      .foregroundColor(ZunoTheme::textPrimary())
                      .frame(38, 38)
                      .background(Circle().fill(ZunoTheme::panelElevated())),
                  open)
        .buttonStyle("plain")
        .accessibilityLabel(group ? "群资料" : "聊天设置")
        .accessibilityIdentifier(group ? "GroupInfoButton" : "DirectChatInfoButton");
}

} // namespace zuno
