#include "app/App/ShellPlaceholders.hpp"

#include "app/App/ZunoSession.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Theme/ZunoTheme.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

using namespace ui;

View TabPlaceholder(const std::string& identifier, const std::string& title) {
    return VStack(StackOptions{.spacing = 10},
                  {SystemImage("hammer").font(Font::system(34, "semibold")).foregroundColor(ZunoTheme::primary()),
                   Text(title).font(Font::title2().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                   Text("即将推出").font(Font::callout()).foregroundColor(ZunoTheme::textSecondary())})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .accessibilityIdentifier(identifier);
}

View MessagesPlaceholder(const ZunoSession& session) {
    const bool online = session.zuno.get() != nullptr;
    return VStack(StackOptions{.spacing = 10},
                  {SystemImage("message").font(Font::system(34, "semibold")).foregroundColor(ZunoTheme::primary()),
                   Text("已登录").font(Font::title2().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                   Text("用户 " + std::to_string(session.currentUserID.get()) + (online ? " · 已连接" : " · 离线"))
                       .font(Font::callout())
                       .foregroundColor(ZunoTheme::textSecondary())
                       .accessibilityIdentifier("ConnectionStatus"),
                   Text("会话列表即将推出").font(Font::footnote()).foregroundColor(ZunoTheme::textSecondary())})
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .accessibilityIdentifier("ConversationListView");
}

View ChatPlaceholder(const ConversationSummary& conversation, std::function<void()> back) {
    return VStack(StackOptions{.spacing = 0},
                  {HStack(StackOptions{.spacing = 12},
                          {Button("返回", "chevron.left", std::move(back)).accessibilityIdentifier("ChatBackButton"),
                           Text(conversation.title).font(Font::headline()).foregroundColor(ZunoTheme::textPrimary()).lineLimit(1)
                               .accessibilityIdentifier("ChatTitle"),
                           Spacer()})
                       .padding(EdgeInsets{12, 16, 12, 16})
                       .background(ZunoTheme::panel()),
                   Text(conversation.preview).foregroundColor(ZunoTheme::textSecondary()).padding(24),
                   Spacer()})
        .background(ColorView(ZunoTheme::background()).ignoresSafeArea())
        .accessibilityIdentifier("ChatScreen");
}

} // namespace zuno
