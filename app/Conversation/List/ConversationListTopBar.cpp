/*
 * Draws the header of the messages tab: title, description, an optional pill with the connection
 * state, and a plus menu. The values and the decision to show the pill come from the owner. A menu
 * item only passes its flow to the open callback, so the header holds no state of its own.
 */
#include "app/Conversation/List/ConversationListTopBar.hpp"

#include "app/Conversation/List/ConnectionTint.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The colour follows the state's tone, not the state itself, so states that share a tone look
// alike.
Color ConversationConnectionPill::tint() const { return connectionTint(state.tone()); }

View ConversationConnectionPill::body() const {
    // One colour serves symbol, text and capsule; the capsule takes it at 12 percent so the text
    // stays readable on it.
    const Color c = tint();
    return HStack(StackOptions{.spacing = 4},
                  {SystemImage(state.symbolName()).font(Font::system(9, "bold")),
                   Text(state.title()).font(Font::system(11, "semibold"))})
        .foregroundColor(c)
        .padding(EdgeInsets{3, 7, 3, 7})
        .background(Capsule().fill(c.opacity(0.12)))
        .accessibilityIdentifier("ConversationConnectionPill");
}

View ConversationListTopBar::body() const {
    Children description{Text("朋友、群聊和系统通知").font(Font::caption()).foregroundColor(ZunoTheme::textSecondary())};
    // The pill joins the description's row, so without it the text stands there alone and the
    // header keeps its layout.
    if (showsConnectionStatus) description.push_back(ConversationConnectionPill{connectionState}.body());

    // open is copied into this helper and again into each button, because a tap comes after this
    // struct may be gone. An empty callback makes the tap do nothing.
    auto item = [open = open](const std::string& text, const std::string& symbol, NewChatFlow flow) {
        return Button(Label(text, symbol), [open, flow] {
            if (open) open(flow);
        });
    };
    // The menu offers four flows; inviting and creating a group are found on the empty list's
    // card.
    View menu = Menu(SystemImage("plus")
                         .font(Font::system(18, "bold"))
                         .frame(40, 40)
                         .foregroundColor(ZunoTheme::onPrimary())
                         .background(Circle().fill(ZunoTheme::primary())),
                     {item("发起聊天", "message", NewChatFlow::direct),
                      item("发起多人聊天", "person.2.wave.2", NewChatFlow::discussion),
                      item("添加好友", "person.badge.plus", NewChatFlow::addFriend),
                      item("扫一扫", "qrcode.viewfinder", NewChatFlow::scan)})
                    .accessibilityLabel("新建")
                    .accessibilityIdentifier("ConversationNewChatMenu");

    // The spacer pushes the menu to the trailing edge. The background ignores the safe area so the
    // colour also fills the space above the header, and the one-point line at the bottom parts it
    // from the rows.
    return HStack(StackOptions{.spacing = 12},
                  {VStack(StackOptions{.spacing = 3, .alignment = Alignment::leading},
                          {Text("消息").font(Font::system(28, "bold")).foregroundColor(ZunoTheme::textPrimary()),
                           HStack(StackOptions{.spacing = 8}, std::move(description))}),
                   Spacer(), menu})
        .padding(EdgeInsets{12, 18, 10, 18})
        .background(ColorView(ZunoTheme::background().opacity(0.96)).ignoresSafeArea())
        .overlay(Rectangle().fill(ZunoTheme::separator().opacity(0.65)).frame(FrameSpec{.height = 1, .maxWidth = infinity}),
                 Alignment::bottom);
}

} // namespace zuno
