#include "app/Conversation/List/ConversationListRoot.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "app/Conversation/List/ConversationListView.hpp"

namespace zuno {

// What the body reads of the store is heard value by value: the rows' own reads belong to the
// list's window of rows, so a write of one row redraws that row, not the header and search.
ConversationListRoot::ConversationListRoot(const std::shared_ptr<ConversationListView>& list) : list_(list) {}

ui::View ConversationListRoot::body() {
    auto list = list_.lock();
    return list ? list->listRoot() : ui::EmptyView();
}

} // namespace zuno
