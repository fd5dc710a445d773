/*
 * Builds a card with a heading, a hint and a two-column grid of buttons, one for each entry of a
 * fixed table. A tap does no work here: it hands the entry's flow to the open callback, and the
 * owner decides what follows. action() gives the buttons their shared look.
 */
#include "app/Conversation/List/ConversationEmptyActions.hpp"

#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// run is taken by value and moved into the button, which keeps it after this call has returned.
View ConversationEmptyActions::action(const std::string& text, const std::string& symbol, std::function<void()> run) {
    return Button(Label(text, symbol)
                      .font(Font::callout().weighted("semibold"))
                      .frame(FrameSpec{.maxWidth = infinity, .minHeight = 42})
                      .foregroundColor(ZunoTheme::textPrimary())
                      .background(ShapeSpec::rounded(10, true), ZunoTheme::panelElevated()),
                  std::move(run))
        .buttonStyle("plain");
}

View ConversationEmptyActions::body() const {
    struct Entry {
        const char* text;
        const char* symbol;
        NewChatFlow flow;
    };
    // The table's order is the grid's order: six entries in two columns make three rows, the first
    // holding 发起聊天 and 多人聊天.
    static const Entry entries[] = {
        {"发起聊天", "message", NewChatFlow::direct},        {"多人聊天", "person.2.wave.2", NewChatFlow::discussion},
        {"添加好友", "person.badge.plus", NewChatFlow::addFriend}, {"扫一扫", "qrcode.viewfinder", NewChatFlow::scan},
        {"邀请好友", "square.and.arrow.up", NewChatFlow::invite},  {"创建群聊", "person.3.fill", NewChatFlow::group},
    };
    Children buttons;
    // The callback and the flow are copied into each handler, because a tap comes after this
    // struct and the loop variable may be gone.
    for (const auto& e : entries)
        buttons.push_back(action(e.text, e.symbol, [open = open, flow = e.flow] {
                              // Calling an empty std::function would throw, so without a callback
                              // the tap does nothing.
                              if (open) open(flow);
                          }).accessibilityIdentifier("ConversationEmptyAction-" + std::string(newChatFlowRawValue(e.flow))));
    return VStack(StackOptions{.spacing = 14, .alignment = Alignment::leading},
                  {Text("开始第一段聊天").font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()),
                   Text("可以先发起单聊或多人聊天，也可以添加好友、扫码、邀请朋友。")
                       .font(Font::callout())
                       .foregroundColor(ZunoTheme::textSecondary()),
                   LazyVGrid({GridColumn::flexible(), GridColumn::flexible()}, 10, std::move(buttons))})
        .padding(16)
        .background(ShapeSpec::rounded(16, true), ZunoTheme::panel().opacity(0.92))
        .overlay(RoundedRectangle(16, true).stroke(ZunoTheme::separator().opacity(0.55), 1))
        .accessibilityIdentifier("ConversationEmptyActions");
}

} // namespace zuno
