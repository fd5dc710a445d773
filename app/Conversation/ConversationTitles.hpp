#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zuno {

class ConversationStore;

// A conversation's title as its row in the list shows it (a direct chat by the peer's name), or
// empty when the store holds no such row or is gone.
std::function<std::string(std::int64_t conversationID)> conversationTitles(std::weak_ptr<ConversationStore> store);

} // namespace zuno
