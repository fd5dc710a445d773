/*
 * Makes a title lookup that holds the store only weakly: each call locks it just long enough to
 * copy the title out.
 */
#include "app/Conversation/ConversationTitles.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

std::function<std::string(std::int64_t)> conversationTitles(std::weak_ptr<ConversationStore> store) {
    return [store = std::move(store)](std::int64_t id) {
        auto held = store.lock();
        const auto* row = held ? held->conversation(id) : nullptr;
        return row ? row->title : std::string();
    };
}

} // namespace zuno
