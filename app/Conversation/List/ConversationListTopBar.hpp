#pragma once
#include <functional>

#include "app/Conversation/ChatConnectionState.hpp"
#include "app/Conversation/List/NewChatFlow.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The small capsule naming the connection state beside the tab's description.
struct ConversationConnectionPill {
    ChatConnectionState state;

    ui::Color tint() const;
    ui::View body() const;
};

// The messages tab's header: the title, a description with the optional connection pill, and
// the plus menu that asks the list to open the new-chat sheet in a flow.
struct ConversationListTopBar {
    ChatConnectionState connectionState;
    bool showsConnectionStatus = false;
    std::function<void(NewChatFlow)> open;

    ui::View body() const;
};

} // namespace zuno
