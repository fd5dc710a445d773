#pragma once
#include <string>

#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// "投诉": whom the report concerns and a reason. There is no report service, so nothing is sent
// or kept, and after "提交投诉" the page says so instead of claiming a submission.
class ReportConversationScreen : public ui::Component {
public:
    ReportConversationScreen(ConversationSummary conversation, ChatParticipant contact);
    ui::View body() override;

private:
    ConversationSummary conversation_;
    ChatParticipant contact_;
    ui::State<std::string> reason_{std::string("骚扰或垃圾信息")};
    ui::State<bool> submitted_{false};
};

} // namespace zuno
