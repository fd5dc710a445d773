#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "platform/async/Asio.hpp"

namespace zuno {

class ConversationStore;

// The conversation store's media operations the bubbles and the preview call: the cached
// photo fetch, cancelling a running upload and the media notice. They pass straight to the
// store's own operations once it has them; until then a fetch finds no photo and a cancel
// finds no upload, which the bubbles show as such.
Task<std::optional<Picture>> fetchPhoto(ConversationStore& store, std::int64_t messageID, std::string sizeType);
void cancelUpload(ConversationStore& store, std::int64_t messageID);
void recordMediaAction(ConversationStore& store, std::string notice);

} // namespace zuno
