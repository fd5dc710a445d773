#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The header of a conversation screen: back control, avatar, title and what kind of
// conversation this is; a clear square at the end leaves room for the info button.
struct ChatTopBar {
    ConversationSummary conversation;
    std::function<void()> dismiss;
    // Drawn in the clear square at the end: the chat's info button; nothing for the notices.
    std::optional<ui::View> accessory{};
    // The client holds the chat's session key: its texts leave sealed.
    bool sealed = false;

    std::string subtitle() const;
    ui::View body() const;
};

// The round button over the top bar's clear square that opens the conversation's information.
struct ChatInfoButton {
    ConversationSummary conversation;
    std::function<void()> open;

    ui::View body() const;
};

} // namespace zuno
