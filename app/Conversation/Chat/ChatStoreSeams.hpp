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

// The store's media sends arrive with its media work; each call goes to the store's own
// operation as soon as it has it. Until then the send is reported as failed, never dropped.
template <class Store>
inline constexpr bool hasPhotoSend = requires(Store& s, std::int64_t id, Bytes data, std::string mime) {
    s.sendPhotoReal(id, data, mime);
};
template <class Store>
inline constexpr bool hasAlbumSend = requires(Store& s, std::int64_t id, std::vector<Bytes> list, bool original) {
    s.sendPhotoAlbumReal(id, list, original);
};
template <class Store>
inline constexpr bool hasVideoSend = requires(Store& s, std::int64_t id, std::filesystem::path url) { s.sendVideoReal(id, url); };
template <class Store>
inline constexpr bool hasDocumentSend = requires(Store& s, std::int64_t id, std::filesystem::path url) { s.sendDocument(id, url); };
template <class Store>
inline constexpr bool hasStickerFromMessage = requires(Store& s, const ChatMessage& m) { s.addStickerFromMessage(m); };

inline constexpr const char* unsupported = "此版本暂不支持";

template <class Store>
Task<void> sendPhoto(Store& store, std::int64_t conversationID, Bytes data, std::string mimeHint) {
    if constexpr (hasPhotoSend<Store>)
        co_await store.sendPhotoReal(conversationID, std::move(data), std::move(mimeHint));
    else
        store.noteConnectionFailure(std::string("图片发送失败：") + unsupported);
}

template <class Store>
Task<void> sendAlbum(Store& store, std::int64_t conversationID, std::vector<Bytes> images, bool preserveOriginal) {
    if constexpr (hasAlbumSend<Store>)
        co_await store.sendPhotoAlbumReal(conversationID, std::move(images), preserveOriginal);
    else
        store.noteConnectionFailure(std::string("相册发送失败：") + unsupported);
}

template <class Store>
Task<void> sendVideo(Store& store, std::int64_t conversationID, std::filesystem::path file) {
    if constexpr (hasVideoSend<Store>)
        co_await store.sendVideoReal(conversationID, std::move(file));
    else
        store.noteConnectionFailure(std::string("视频发送失败：") + unsupported);
}

template <class Store>
Task<void> sendDocument(Store& store, std::int64_t conversationID, std::filesystem::path file) {
    if constexpr (hasDocumentSend<Store>) {
        // The store's document send starts its own task and returns at once.
        if constexpr (std::is_void_v<decltype(store.sendDocument(conversationID, file))>)
            store.sendDocument(conversationID, std::move(file));
        else
            co_await store.sendDocument(conversationID, std::move(file));
    }
    else
        store.noteConnectionFailure(std::string("文件发送失败：") + unsupported);
}

// Saving a message's picture as a sticker; nothing while the store cannot.
template <class Store>
void addStickerFromMessage(Store& store, const ChatMessage& message) {
    if constexpr (hasStickerFromMessage<Store>) store.addStickerFromMessage(message);
}

} // namespace zuno::chatStore
