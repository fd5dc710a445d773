#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "platform/async/Asio.hpp"
#include "platform/media/Image.hpp"

namespace zuno {

class ConversationStore;

// The conversation store's media operations the bubbles and the preview call: the cached photo
// fetch, cancelling a running upload and the media notice. The store gains them with its media
// sends; each call goes to the store's own operation as soon as it has it, and until then a
// fetch finds no photo and a cancel finds no upload, which is what the bubbles show.
Task<std::optional<Picture>> fetchPhoto(ConversationStore& store, std::int64_t messageID, std::string sizeType);
void cancelUpload(ConversationStore& store, std::int64_t messageID);
void recordMediaAction(ConversationStore& store, std::string notice);

namespace bubbleStore {

template <class Store>
inline constexpr bool hasFetchPhoto = requires(Store& s, std::int64_t id, std::string size) { s.fetchPhoto(id, size); };
template <class Store>
inline constexpr bool hasCancelUpload = requires(Store& s, std::int64_t id) { s.cancelUpload(id); };
template <class Store>
inline constexpr bool hasRecordMediaAction = requires(Store& s, std::string notice) { s.recordMediaAction(notice); };

// Encoded bytes (or a decoded image) as the bubbles hold a picture; none when it does not decode.
std::optional<Picture> pictureOf(const std::optional<Bytes>& encoded);
std::optional<Picture> pictureOf(const std::optional<media::Image>& image);
inline std::optional<Picture> pictureOf(const std::optional<Picture>& picture) { return picture; }

template <class Store>
Task<std::optional<Picture>> fetchPhoto(Store& store, std::int64_t messageID, std::string sizeType) {
    if constexpr (hasFetchPhoto<Store>) {
        auto fetched = co_await store.fetchPhoto(messageID, sizeType);
        co_return pictureOf(fetched);
    } else {
        co_return std::nullopt;
    }
}

template <class Store>
void cancelUpload(Store& store, std::int64_t messageID) {
    if constexpr (hasCancelUpload<Store>) store.cancelUpload(messageID);
}

template <class Store>
void recordMediaAction(Store& store, std::string notice) {
    if constexpr (hasRecordMediaAction<Store>) store.recordMediaAction(std::move(notice));
}

} // namespace bubbleStore
} // namespace zuno
