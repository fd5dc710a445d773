#include "app/Conversation/Bubbles/BubbleStoreSeams.hpp"

#include "app/Conversation/ConversationStore.hpp"

namespace zuno {

Task<std::optional<Picture>> fetchPhoto(ConversationStore&, std::int64_t, std::string) { co_return std::nullopt; }

void cancelUpload(ConversationStore&, std::int64_t) {}

void recordMediaAction(ConversationStore&, std::string) {}

} // namespace zuno
