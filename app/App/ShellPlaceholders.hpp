#pragma once
#include <functional>
#include <string>

#include "platform/ui/View.hpp"

namespace zuno {

struct ConversationSummary;

// Stand-ins for screens of the main shell that come later, each under the identifier its
// screen will carry.
ui::View TabPlaceholder(const std::string& identifier, const std::string& title);
// The messages tab until the conversation list exists: the signed-in user and whether the
// session is connected.
ui::View MessagesPlaceholder(const class ZunoSession& session);
// The chat of a conversation until its screen exists: its title and a way back.
ui::View ChatPlaceholder(const ConversationSummary& conversation, std::function<void()> back);

} // namespace zuno
