#pragma once
#include <memory>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "成员资料": one member as the group has them now (as their row had them once they are gone),
// with making or unmaking an administrator, removing from the group (never the owner or the
// user) and starting a one-to-one chat.
class GroupMemberDetailScreen : public ui::Component {
public:
    GroupMemberDetailScreen(ConversationSummary conversation, ChatParticipant member, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

private:
    ConversationSummary conversation_;
    ChatParticipant member_;
    std::shared_ptr<ConversationStore> store_;
};

} // namespace zuno
