#include "app/Conversation/List/ConversationListRoot.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"

namespace zuno {

ConversationListRoot::ConversationListRoot(const std::shared_ptr<ConversationListView>& list) : list_(list) {
    observe(*list->store_);
}

ui::View ConversationListRoot::body() {
    auto list = list_.lock();
    return list ? list->listRoot() : ui::EmptyView();
}

} // namespace zuno
