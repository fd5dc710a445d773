#pragma once
#include <memory>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "隐私与投诉" of a direct chat: blocking the peer (on the server; the mark shows the server's
// block list, loaded on each appearance), hiding the user's moments from the peer (a mark kept
// on this device) and the link to the report page. A chat whose peer is unknown cannot block.
class ChatPrivacyScreen : public ui::Component {
public:
    ChatPrivacyScreen(ConversationSummary conversation, ChatParticipant contact, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

    Task<void> loadBlockList();
    // Whether the contact is a known user the server can block.
    bool canBlock() const;

private:
    ConversationSummary conversation_;
    ChatParticipant contact_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<bool> blocking_{false};
};

} // namespace zuno
