#pragma once
#include <functional>
#include <string>

#include "app/Conversation/List/NewChatFlow.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The card that invites a user without conversations to start one: six buttons, each asking the
// list to open the new-chat sheet in its flow.
struct ConversationEmptyActions {
    std::function<void(NewChatFlow)> open;

    static ui::View action(const std::string& text, const std::string& symbol, std::function<void()> run);
    ui::View body() const;
};

} // namespace zuno
