#pragma once
#include <memory>
#include <string>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "群公告": an editor that starts from the group's stored announcement and publishes it as typed
// (on this device), and the announcement now in force as its history.
class GroupAnnouncementScreen : public ui::Component {
public:
    GroupAnnouncementScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

private:
    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<std::string> draft_{std::string()};
};

} // namespace zuno
