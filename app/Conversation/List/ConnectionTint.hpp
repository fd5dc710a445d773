#pragma once
#include "app/Conversation/ChatConnectionState.hpp"
#include "platform/ui/Color.hpp"

namespace zuno {

// The colour of a connection tone, the same in the pill, the banner and the hint.
ui::Color connectionTint(ChatConnectionTone tone);

} // namespace zuno
