#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// The sheet in which one message is forwarded to chosen chats: the message's preview, the
// candidates with a selection mark, "取消" and "发送". It only collects the choice and hands the
// chosen chats, in list order, to `forward`; the caller sends and closes it.
class ForwardSheet : public ui::Component {
public:
    ForwardSheet(ChatMessage message, std::vector<ConversationSummary> conversations,
                 std::function<void(std::vector<ConversationSummary>)> forward, std::function<void()> dismiss);
    ui::View body() override;

    // Fresh inputs from the chat screen's redraw; the selection stays.
    void update(ChatMessage message, std::vector<ConversationSummary> conversations);
    std::vector<ConversationSummary> selectedConversations() const;
    void toggle(std::int64_t conversationID);

private:
    ChatMessage message_;
    std::vector<ConversationSummary> conversations_;
    std::function<void(std::vector<ConversationSummary>)> forward_;
    std::function<void()> dismiss_;
    ui::State<std::set<std::int64_t>> selectedConversationIDs_;
};

} // namespace zuno
