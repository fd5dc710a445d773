#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/Info/ChatSearchIndex.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// "查找聊天内容": the conversation's loaded messages whose preview holds the query, oldest
// first, each labelled with its sender. Searches only what the store holds; rows open nothing.
class ChatSearchScreen : public ui::Component {
public:
    ChatSearchScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store);
    ui::View body() override;
    std::vector<ChatMessage> results();

private:
    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<std::string> query_{std::string()};
    ui::FocusState<bool> queryFocused_;
    ChatSearchIndex index_;
};

} // namespace zuno
