// The pieces the chat screen presents whose full screens live with other parts of the app: the
// pending tray, the conversation information, the forward sheet and the local flows.
#include "app/Conversation/Chat/ChatScreen.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/Info/ConversationInfoFlow.hpp"
#include "app/Conversation/Info/ConversationInfoRules.hpp"
#include "app/Conversation/Info/ForwardSheet.hpp"
#include "app/Conversation/LocalFlows/ChatLocalFlowSheet.hpp"
#include "app/Conversation/LocalFlows/PendingMediaTray.hpp"
#include "app/Theme/ZunoTheme.hpp"

namespace zuno {

using namespace ui;

// The two bindings let the tray change the caption and the send-original switch directly in this
// screen's state, while removing, moving and sending go back through the screen's own methods.
// These callbacks hold the screen strongly; the information and forward sheets below get a weak
// pointer instead.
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

// The conversation is copied when the view is built, and no update function is passed along with
// the factory, in contrast to forwardSheet.
View ChatScreen::infoSheet() {
    auto conversation = currentConversation();
    auto store = store_;
    std::weak_ptr<ChatScreen> weak = self();
    return child<ConversationInfoFlow>([conversation, store, weak] {
        return std::make_shared<ConversationInfoFlow>(conversation, store, [weak] {
            // Clearing activeModal_ closes the flow; when the screen is already gone, lock()
            // yields null and nothing happens.
            if (auto me = weak.lock()) me->activeModal_ = std::nullopt;
        });
    });
}

View ChatScreen::forwardSheet(const ChatMessage& message) {
    auto store = store_;
    std::weak_ptr<ChatScreen> weak = self();
    // Candidates are worked out again on each call and handed to both the factory and the update
    // function, so a sheet that is already up receives the current conversations.
    auto candidates = convinfo::forwardCandidates(store_->conversations());
    return child<ForwardSheet>(
        [message, candidates, store, weak] {
            return std::make_shared<ForwardSheet>(
                message, candidates,
                [message, store, weak](std::vector<ConversationSummary> targets) {
                    // Forwarding uses the captured store rather than the weak screen pointer, so
                    // it does not depend on the screen still existing. With no targets the loop
                    // sends nothing and the sheet just closes.
                    for (const auto& target : targets) store->forwardMessage(message, target.id);
                    if (auto me = weak.lock()) me->forwarding_ = std::nullopt;
                },
                [weak] {
                    if (auto me = weak.lock()) me->forwarding_ = std::nullopt;
                });
        },
        [message, candidates](ForwardSheet& sheet) { sheet.update(message, candidates); });
}

// The flow's id is part of the view id, which gives two flows with different ids separate
// identities. Closing is left to the caller's `close`.
View ChatScreen::localFlowSheet(const ChatLocalFlow& flow, std::function<void()> close) {
    auto conversation = conversation_;
    auto store = store_;
    return child<ChatLocalFlowSheet>([flow, conversation, store, close] {
               return std::make_shared<ChatLocalFlowSheet>(flow, conversation, store, close);
           })
        .id("ChatLocalFlowSheet-" + flow.id());
}

} // namespace zuno
