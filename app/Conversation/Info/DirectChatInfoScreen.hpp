#pragma once
#include <memory>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "聊天设置" of a one-to-one chat: the peer's header with the audio, video and search tiles,
// pin and mute, the privacy page, the three resource lists and clearing the history. Every
// change goes through the store; the switches show the store's current row.
class DirectChatInfoScreen : public ui::Component {
public:
    DirectChatInfoScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

    static ui::View quickAction(const std::string& title, const std::string& symbol);

private:
    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
};

} // namespace zuno
