/*
 * Forwards the composer's calls to a store through thin templates, each constrained by one of
 * three concepts. Store is deduced from the argument, so another type with the same operations can
 * take the conversation store's place. The check covers a whole group at a time: a store without
 * the lock operation cannot be used even to start a recording. The wrappers add no state, checks
 * or conversions of their own to the operations.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/Conversation/Store/ConversationStore.hpp"

// The conversation store's voice recorder, sticker sends and personal sticker library, as the
// composer and its panels call them. Each call needs the store's own operation: a store that
// lacks one (or renamed it) does not compile here, instead of the composer quietly doing nothing.
namespace zuno::composerStore {

// A requires expression is only checked for validity and never run. One integer stands for the
// conversation id, the seconds and the tick alike, and the result types are not checked here.
template <class Store>
concept hasVoiceRecorder = requires(Store& s, std::int64_t id) {
    s.startVoiceRecording();
    s.lockVoiceRecording();
    s.cancelVoiceRecording();
    s.sendVoiceRecording(id, id);
    s.tickVoiceRecording(id);
    s.sampleVoiceRecordingLevel();
    s.currentVoiceRecordingSeconds();
};

template <class Store>
concept hasStickerSend = requires(Store& s, const StickerAsset& a, std::int64_t id) { s.sendSticker(a, id); };

// The checks use a non-const store, yet two of the wrappers below read through a const one. For
// those, the store's operation must also be callable on a const object, which shows only when the
// wrapper itself is compiled.
template <class Store>
concept hasStickerLibrary = requires(Store& s, const StickerAsset& a, const std::string& id) {
    s.personalStickers();
    s.stickers(id);
    s.addStickerToFavorites(a);
    s.deletePersonalSticker(id);
    s.moveFavoriteStickerToFront(id);
    s.movePersonalSticker(id, id);
    s.makePhotoStickerCandidate(id);
};

// ---- voice recorder ----
template <hasVoiceRecorder Store = ConversationStore>
void startVoiceRecording(Store& s) {
    s.startVoiceRecording();
}
template <hasVoiceRecorder Store = ConversationStore>
void lockVoiceRecording(Store& s) {
    s.lockVoiceRecording();
}
template <hasVoiceRecorder Store = ConversationStore>
void cancelVoiceRecording(Store& s) {
    s.cancelVoiceRecording();
}
template <hasVoiceRecorder Store = ConversationStore>
void sendVoiceRecording(Store& s, std::int64_t conversationID, std::int64_t seconds) {
    // Both arguments are 64-bit integers, so swapping them would still compile: the conversation
    // comes first, then the length in seconds.
    s.sendVoiceRecording(conversationID, seconds);
}
template <hasVoiceRecorder Store = ConversationStore>
void tickVoiceRecording(Store& s, std::int64_t to) {
    // `to` is the second count to reach, not a step to add: the recording bar passes its shown
    // seconds plus one.
    s.tickVoiceRecording(to);
}
template <hasVoiceRecorder Store = ConversationStore>
double sampleVoiceRecordingLevel(Store& s) {
    // Takes the store as non-const, unlike the seconds query below, so sampling is free to change
    // the recorder's state.
    return s.sampleVoiceRecordingLevel();
}
template <hasVoiceRecorder Store = ConversationStore>
std::int64_t currentVoiceRecordingSeconds(const Store& s) {
    // The store's operation must be const, since the wrapper sees the store through a const
    // reference.
    return s.currentVoiceRecordingSeconds();
}

// ---- sticker send ----
template <hasStickerSend Store = ConversationStore>
void sendSticker(Store& s, const StickerAsset& sticker, std::int64_t conversationID) {
    s.sendSticker(sticker, conversationID);
}

// ---- personal sticker library ----
template <hasStickerLibrary Store = ConversationStore>
std::vector<StickerAsset> personalStickers(const Store& s) {
    // The list is returned by value, so the caller's vector is its own and can be reordered or cut
    // without touching the store's.
    return s.personalStickers();
}
template <hasStickerLibrary Store = ConversationStore>
std::vector<StickerAsset> stickers(const Store& s, const std::string& packID) {
    return s.stickers(packID);
}
template <hasStickerLibrary Store = ConversationStore>
void addStickerToFavorites(Store& s, const StickerAsset& sticker) {
    s.addStickerToFavorites(sticker);
}
template <hasStickerLibrary Store = ConversationStore>
void deletePersonalSticker(Store& s, const std::string& id) {
    s.deletePersonalSticker(id);
}
template <hasStickerLibrary Store = ConversationStore>
void moveFavoriteStickerToFront(Store& s, const std::string& id) {
    s.moveFavoriteStickerToFront(id);
}
template <hasStickerLibrary Store = ConversationStore>
void movePersonalSticker(Store& s, const std::string& moved, const std::string& before) {
    // Both ids are strings, so their order carries the meaning: first the sticker that moves, then
    // the one named as `before`.
    s.movePersonalSticker(moved, before);
}
template <hasStickerLibrary Store = ConversationStore>
void makePhotoStickerCandidate(Store& s, const std::string& name) {
    // If the store's operation returns something, it is dropped here; a caller that needs the
    // outcome has to read it from the store.
    s.makePhotoStickerCandidate(name);
}

} // namespace zuno::composerStore
