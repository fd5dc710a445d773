#pragma once
#include <memory>
#include <string>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "群管理": a name field that saves nothing, the user's own nickname in the group, links to the
// permissions and owner transfer pages, the invitation texts, and leaving or dissolving (both
// reach the server through the store).
class GroupManagementScreen : public ui::Component {
public:
    GroupManagementScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

private:
    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<std::string> nickname_{std::string()};
    ui::State<std::string> titleDraft_;
};

} // namespace zuno
