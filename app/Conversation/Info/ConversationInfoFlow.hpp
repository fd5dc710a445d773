#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/Info/ConversationInfoPage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The root of a chat's information: the group page for a conversation flagged as a group, the
// one-to-one settings otherwise (the flag alone decides, not the kind).
struct ConversationInfoDestination {
    ConversationSummary conversation;
    std::shared_ptr<ConversationStore> store;

    ui::View body() const;
};

// The information pages of one chat on their own navigation stack, with the "关闭" item the chat
// screen hands in on the root.
class ConversationInfoFlow : public ui::Component {
public:
    ConversationInfoFlow(ConversationSummary conversation, std::shared_ptr<ConversationStore> store, std::function<void()> close);
    ui::View body() override;
    const std::vector<ConversationInfoPage>& path() const { return *path_; }

private:
    ui::View destination(const ConversationInfoPage& page);

    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    std::function<void()> close_;
    ui::State<std::vector<ConversationInfoPage>> path_;
};

} // namespace zuno
