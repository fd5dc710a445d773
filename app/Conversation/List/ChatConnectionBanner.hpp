#pragma once
#include <cstdint>
#include <functional>

#include "app/Conversation/ChatConnectionState.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The card that names the connection state, says how many outgoing messages wait, and offers a
// retry where one can help; what the retry does is the caller's.
struct ChatConnectionBanner {
    ChatConnectionState state;
    std::int64_t pendingCount = 0;
    std::function<void()> retry;

    ui::Color tint() const;
    ui::View body() const;
};

} // namespace zuno
