// The pieces the chat screen presents whose full screens live with other parts of the app: the
// pending tray, the conversation information, the forward sheet and the local flows. The
// information and forward sheets are the least the screen needs, each replaced by the full one
// in a single call.
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/ConversationStore.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Conversation/LocalFlows/PendingMediaTray.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View ChatScreen::pendingTray() {
    auto me = self();
    return PendingMediaTray{*pendingPickedMedia_,
                            pendingCaption_.binding(),
                            pendingSendOriginal_.binding(),
                            [me](const std::string& id) { me->removePendingMedia(id); },
                            [me](const std::string& id, int direction) { me->movePendingMedia(id, direction); },
                            [me] { me->sendPendingMedia(); }}
        .body();
}

View ChatScreen::infoSheet() {
    auto me = self();
    const auto c = currentConversation();
    return NavigationStack(List({Section({Text(c.title).font(Font::headline()).accessibilityIdentifier("ConversationInfoTitle"),
                                          Text(std::string(conversationKindTitle(c.kind))).foregroundColor(ZunoTheme::textSecondary()),
                                          Text("成员 " + std::to_string(c.memberCount)).foregroundColor(ZunoTheme::textSecondary())})})
                               .navigationTitle("聊天信息")
                               .toolbarItem("cancellationAction",
                                            Button("关闭", [me] { me->activeModal_ = std::nullopt; }).accessibilityIdentifier("ChatInfoClose")))
        .accessibilityIdentifier("ConversationInfoSheet");
}

View ChatScreen::forwardSheet(const ChatMessage& message) {
    auto me = self();
    auto store = store_;
    Children rows;
    for (const auto& c : store_->conversations()) {
        if (c.kind == ConversationKind::system) continue;
        const auto target = c.id;
        rows.push_back(Button(Text(c.title),
                              [me, store, message, target] {
                                  store->forwardMessage(message, target);
                                  me->forwarding_ = std::nullopt;
                              })
                           .accessibilityIdentifier("ForwardTarget-" + std::to_string(target)));
    }
    return NavigationStack(List({Section(std::move(rows))})
                               .navigationTitle("转发给")
                               .toolbarItem("cancellationAction",
                                            Button("取消", [me] { me->forwarding_ = std::nullopt; }).accessibilityIdentifier("ForwardCancel")))
        .accessibilityIdentifier("ForwardSheet");
}

View ChatScreen::localFlowSheet(const ChatLocalFlow& flow, std::function<void()> close) {
    auto conversation = conversation_;
    auto store = store_;
    return child<ChatLocalFlowSheet>([flow, conversation, store, close] {
               return std::make_shared<ChatLocalFlowSheet>(flow, conversation, store, close);
           })
        .id("ChatLocalFlowSheet-" + flow.id());
}

} // namespace zuno
