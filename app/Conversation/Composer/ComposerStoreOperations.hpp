#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/Conversation/ConversationStore.hpp"

// The conversation store's voice recorder, sticker sends and personal sticker library, as the
// composer and its panels call them. The store gains these operations with its media and sticker
// sends; until it has a group of them, `has...` is false and the composer offers the entries that
// need it disabled instead of pretending they worked.
namespace zuno::composerStore {

template <class Store>
inline constexpr bool hasVoiceRecorder = requires(Store& s, std::int64_t id) {
    s.startVoiceRecording();
    s.lockVoiceRecording();
    s.cancelVoiceRecording();
    s.sendVoiceRecording(id, id);
    s.tickVoiceRecording(id);
    s.sampleVoiceRecordingLevel();
    s.currentVoiceRecordingSeconds();
};

template <class Store>
inline constexpr bool hasStickerSend =
    requires(Store& s, const StickerAsset& a, std::int64_t id) { s.sendSticker(a, id); };

template <class Store>
inline constexpr bool hasStickerLibrary = requires(Store& s, const StickerAsset& a, const std::string& id) {
    s.personalStickers();
    s.stickers(id);
    s.addStickerToFavorites(a);
    s.deletePersonalSticker(id);
    s.moveFavoriteStickerToFront(id);
    s.movePersonalSticker(id, id);
    s.makePhotoStickerCandidate(id);
};

inline constexpr bool voiceRecorderAvailable = hasVoiceRecorder<ConversationStore>;
inline constexpr bool stickerLibraryAvailable = hasStickerLibrary<ConversationStore>;

// ---- voice recorder ----
template <class Store = ConversationStore>
void startVoiceRecording(Store& s) {
    if constexpr (hasVoiceRecorder<Store>) s.startVoiceRecording();
}
template <class Store = ConversationStore>
void lockVoiceRecording(Store& s) {
    if constexpr (hasVoiceRecorder<Store>) s.lockVoiceRecording();
}
template <class Store = ConversationStore>
void cancelVoiceRecording(Store& s) {
    if constexpr (hasVoiceRecorder<Store>) s.cancelVoiceRecording();
}
template <class Store = ConversationStore>
void sendVoiceRecording(Store& s, std::int64_t conversationID, std::int64_t seconds) {
    if constexpr (hasVoiceRecorder<Store>) s.sendVoiceRecording(conversationID, seconds);
}
template <class Store = ConversationStore>
void tickVoiceRecording(Store& s, std::int64_t to) {
    if constexpr (hasVoiceRecorder<Store>) s.tickVoiceRecording(to);
}
template <class Store = ConversationStore>
double sampleVoiceRecordingLevel(Store& s) {
    if constexpr (hasVoiceRecorder<Store>) return s.sampleVoiceRecordingLevel();
    return 0;
}
template <class Store = ConversationStore>
std::int64_t currentVoiceRecordingSeconds(const Store& s) {
    if constexpr (hasVoiceRecorder<Store>)
        return s.currentVoiceRecordingSeconds();
    else
        return s.voiceState().elapsedSeconds();
}

// ---- sticker send ----
template <class Store = ConversationStore>
void sendSticker(Store& s, const StickerAsset& sticker, std::int64_t conversationID) {
    if constexpr (hasStickerSend<Store>) s.sendSticker(sticker, conversationID);
}

// ---- personal sticker library ----
// The personal list and a pack's stickers read the store's published lists, so they show even
// before the library's operations exist.
template <class Store = ConversationStore>
std::vector<StickerAsset> personalStickers(const Store& s) {
    if constexpr (hasStickerLibrary<Store>) {
        return s.personalStickers();
    } else {
        std::vector<StickerAsset> out;
        for (const auto& id : s.favoriteStickerIDs())
            for (const auto& a : s.stickerAssets())
                if (a.id == id) {
                    out.push_back(a);
                    break;
                }
        return out;
    }
}
template <class Store = ConversationStore>
std::vector<StickerAsset> stickers(const Store& s, const std::string& packID) {
    if constexpr (hasStickerLibrary<Store>) {
        return s.stickers(packID);
    } else {
        std::vector<StickerAsset> out;
        for (const auto& pack : s.stickerPacks()) {
            if (pack.id != packID) continue;
            for (const auto& id : pack.assetIDs)
                for (const auto& a : s.stickerAssets())
                    if (a.id == id) {
                        out.push_back(a);
                        break;
                    }
            break;
        }
        return out;
    }
}
template <class Store = ConversationStore>
void addStickerToFavorites(Store& s, const StickerAsset& sticker) {
    if constexpr (hasStickerLibrary<Store>) s.addStickerToFavorites(sticker);
}
template <class Store = ConversationStore>
void deletePersonalSticker(Store& s, const std::string& id) {
    if constexpr (hasStickerLibrary<Store>) s.deletePersonalSticker(id);
}
template <class Store = ConversationStore>
void moveFavoriteStickerToFront(Store& s, const std::string& id) {
    if constexpr (hasStickerLibrary<Store>) s.moveFavoriteStickerToFront(id);
}
template <class Store = ConversationStore>
void movePersonalSticker(Store& s, const std::string& moved, const std::string& before) {
    if constexpr (hasStickerLibrary<Store>) s.movePersonalSticker(moved, before);
}
template <class Store = ConversationStore>
void makePhotoStickerCandidate(Store& s, const std::string& name) {
    if constexpr (hasStickerLibrary<Store>) s.makePhotoStickerCandidate(name);
}

} // namespace zuno::composerStore
