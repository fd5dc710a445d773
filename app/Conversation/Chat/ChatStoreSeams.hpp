#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno::chatStore {

// The store's media sends and sticker saving as the chat screen calls them. Each goes to the
// store's own operation: a store that lacks one (or renamed it) does not compile here, instead
// of the send failing or the save doing nothing at run time.
template <class Store>
concept hasPhotoSend = requires(Store& s, std::int64_t id, Bytes data, std::string mime) { s.sendPhotoReal(id, data, mime); };
template <class Store>
concept hasAlbumSend = requires(Store& s, std::int64_t id, std::vector<Bytes> list, bool original) {
    s.sendPhotoAlbumReal(id, list, original);
};
template <class Store>
concept hasVideoSend = requires(Store& s, std::int64_t id, std::filesystem::path url) { s.sendVideoReal(id, url); };
template <class Store>
concept hasDocumentSend = requires(Store& s, std::int64_t id, std::filesystem::path url) { s.sendDocument(id, url); };
template <class Store>
concept hasStickerFromMessage = requires(Store& s, const ChatMessage& m) { s.addStickerFromMessage(m); };

template <hasPhotoSend Store>
Task<void> sendPhoto(Store& store, std::int64_t conversationID, Bytes data, std::string mimeHint) {
    co_await store.sendPhotoReal(conversationID, std::move(data), std::move(mimeHint));
}

template <hasAlbumSend Store>
Task<void> sendAlbum(Store& store, std::int64_t conversationID, std::vector<Bytes> images, bool preserveOriginal) {
    co_await store.sendPhotoAlbumReal(conversationID, std::move(images), preserveOriginal);
}

template <hasVideoSend Store>
Task<void> sendVideo(Store& store, std::int64_t conversationID, std::filesystem::path file) {
    co_await store.sendVideoReal(conversationID, std::move(file));
}

template <hasDocumentSend Store>
Task<void> sendDocument(Store& store, std::int64_t conversationID, std::filesystem::path file) {
    // The store's document send starts its own task and returns at once.
    if constexpr (std::is_void_v<decltype(store.sendDocument(conversationID, file))>)
        store.sendDocument(conversationID, std::move(file));
    else
        co_await store.sendDocument(conversationID, std::move(file));
}

// Saving a message's picture as a sticker.
template <hasStickerFromMessage Store>
void addStickerFromMessage(Store& store, const ChatMessage& message) {
    store.addStickerFromMessage(message);
}

} // namespace zuno::chatStore
