#pragma once
#include <functional>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The bar above the composer while answering a message: whose message and its preview.
struct ReplyPreviewBar {
    ChatMessage reply;
    std::function<void()> cancel;

    ui::View body() const;
};

// The bar above the composer while changing a message.
struct EditPreviewBar {
    ChatMessage message;
    std::function<void()> cancel;

    ui::View body() const;
};

} // namespace zuno
