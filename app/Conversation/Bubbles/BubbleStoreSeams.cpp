/*
 * Binds the bubbles' free functions to the real store through the checked templates. The concepts
 * need the complete ConversationStore, which the header only declares, so it is included here.
 */
#include "app/Conversation/Bubbles/BubbleStoreSeams.hpp"

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/media/PngEncoder.hpp"

namespace zuno {

namespace bubbleStore {

std::optional<Picture> pictureOf(const std::optional<Bytes>& encoded) {
    if (!encoded) return std::nullopt;
    return decodePicture(*encoded);
}

// The image is encoded to PNG first because decodePicture() works on encoded bytes; a failed
// encoding gives no picture.
std::optional<Picture> pictureOf(const std::optional<media::Image>& image) {
    if (!image) return std::nullopt;
    auto png = media::encodePng(*image);
    if (!png) return std::nullopt;
    return decodePicture(*png);
}

} // namespace bubbleStore

Task<std::optional<Picture>> fetchPhoto(ConversationStore& store, std::int64_t messageID, std::string sizeType) {
    return bubbleStore::fetchPhoto(store, messageID, std::move(sizeType));
}

void cancelUpload(ConversationStore& store, std::int64_t messageID) { bubbleStore::cancelUpload(store, messageID); }

void recordMediaAction(ConversationStore& store, std::string notice) { bubbleStore::recordMediaAction(store, std::move(notice)); }

} // namespace zuno
