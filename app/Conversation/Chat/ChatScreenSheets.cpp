// The pieces the chat screen presents whose full screens live with other parts of the app: the
// pending tray, the conversation information, the forward sheet and the local flows. Each is the
// least the screen needs and is replaced by the full one in a single call.
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/ConversationStore.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

View ChatScreen::pendingTray() {
    auto me = self();
    Children tiles;
    for (const auto& m : *pendingPickedMedia_) {
        const auto id = m.id;
        tiles.push_back(VStack(StackOptions{.spacing = 4},
                               {Text(m.title).font(Font::caption().weighted("semibold")).foregroundColor(ZunoTheme::textPrimary()),
                                HStack(StackOptions{.spacing = 6},
                                       {Button(SystemImage("chevron.left"), [me, id] { me->movePendingMedia(id, -1); })
                                            .accessibilityLabel("左移")
                                            .accessibilityIdentifier("PendingMediaLeft-" + id),
                                        Button(SystemImage("xmark.circle.fill"), [me, id] { me->removePendingMedia(id); })
                                            .accessibilityLabel("移除")
                                            .accessibilityIdentifier("PendingMediaRemove-" + id),
                                        Button(SystemImage("chevron.right"), [me, id] { me->movePendingMedia(id, 1); })
                                            .accessibilityLabel("右移")
                                            .accessibilityIdentifier("PendingMediaRight-" + id)})})
                            .padding(8)
                            .background(ShapeSpec::rounded(8, true), ZunoTheme::panelElevated())
                            .id(id)
                            .accessibilityIdentifier("PendingMedia-" + id));
    }
    return VStack(StackOptions{.spacing = 8, .alignment = Alignment::leading},
                  {ScrollView(ScrollOptions{.horizontal = true, .showsIndicators = false},
                              {HStack(StackOptions{.spacing = 8}, std::move(tiles))}),
                   HStack(StackOptions{.spacing = 8},
                          {TextField("添加说明", pendingCaption_.binding()).accessibilityIdentifier("PendingMediaCaption"),
                           Toggle("原图", pendingSendOriginal_.binding()).accessibilityIdentifier("PendingMediaOriginal"),
                           Button("发送", [me] { me->sendPendingMedia(); }).accessibilityIdentifier("PendingMediaSend")})})
        .padding(Edges::horizontal, 12)
        .padding(Edges::vertical, 8)
        .background(ZunoTheme::panel())
        .accessibilityIdentifier("PendingMediaTray");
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
