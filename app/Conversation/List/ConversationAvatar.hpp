#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The circular picture of a conversation: its remote avatar over a gradient fallback by kind.
struct ConversationAvatar {
    ConversationSummary conversation;
    double size = 44;

    // The trimmed address; none when blank or not an address.
    std::optional<std::string> avatarURL() const;
    std::vector<ui::Color> fallbackColors() const;
    ui::View fallback() const;
    ui::View body() const;
};

} // namespace zuno
