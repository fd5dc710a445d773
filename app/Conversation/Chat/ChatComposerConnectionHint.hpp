#pragma once
#include <cstdint>
#include <functional>

#include "app/Conversation/ChatConnectionState.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The strip above the composer while messages cannot go out at once: what happens to them, how
// many wait, and a retry where one can help.
struct ChatComposerConnectionHint {
    ChatConnectionState state;
    std::int64_t pendingCount = 0;
    std::function<void()> retry;

    std::string text() const;
    ui::View body() const;
};

} // namespace zuno
