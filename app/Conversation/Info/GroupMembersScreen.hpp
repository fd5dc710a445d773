#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "群成员": the group's members in the store's order, filtered as the query is typed, each with
// its role badge and a link to the member's page.
class GroupMembersScreen : public ui::Component {
public:
    GroupMembersScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;
    std::vector<ChatParticipant> members() const;

private:
    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<std::string> query_{std::string()};
};

} // namespace zuno
