#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "platform/async/Asio.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

class ConversationStore;

// The conversation store's media operations the bubbles and the preview call: the cached photo
// fetch, cancelling a running upload and the media notice. Each goes to the store's own
// operation: a store that lacks one (or renamed it) does not compile here, instead of a fetch
// quietly finding nothing or a cancel doing nothing.
Task<std::optional<Picture>> fetchPhoto(ConversationStore& store, std::int64_t messageID, std::string sizeType);
void cancelUpload(ConversationStore& store, std::int64_t messageID);
void recordMediaAction(ConversationStore& store, std::string notice);

namespace bubbleStore {

template <class Store>
concept hasFetchPhoto = requires(Store& s, std::int64_t id, std::string size) { s.fetchPhoto(id, size); };
template <class Store>
concept hasCancelUpload = requires(Store& s, std::int64_t id) { s.cancelUpload(id); };
template <class Store>
concept hasRecordMediaAction = requires(Store& s, std::string notice) { s.recordMediaAction(notice); };

// Encoded bytes (or a decoded image) as the bubbles hold a picture; none when it does not decode.
std::optional<Picture> pictureOf(const std::optional<Bytes>& encoded);
std::optional<Picture> pictureOf(const std::optional<media::Image>& image);
inline std::optional<Picture> pictureOf(const std::optional<Picture>& picture) { return picture; }

template <hasFetchPhoto Store>
Task<std::optional<Picture>> fetchPhoto(Store& store, std::int64_t messageID, std::string sizeType) {
    auto fetched = co_await store.fetchPhoto(messageID, sizeType);
    co_return pictureOf(fetched);
}

template <hasCancelUpload Store>
void cancelUpload(Store& store, std::int64_t messageID) {
    store.cancelUpload(messageID);
}

template <hasRecordMediaAction Store>
void recordMediaAction(Store& store, std::string notice) {
    store.recordMediaAction(std::move(notice));
}

} // namespace bubbleStore
} // namespace zuno
