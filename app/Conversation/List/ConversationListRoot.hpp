#pragma once
#include <memory>

#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationListView;

// The messages tab's own level: header, search and the rows. A component of its own so that
// while a chat covers it, a change of the store redraws the chat, not every conversation.
class ConversationListRoot : public ui::Component {
public:
    explicit ConversationListRoot(const std::shared_ptr<ConversationListView>& list);
    ui::View body() override;

private:
    std::weak_ptr<ConversationListView> list_;
};

} // namespace zuno
