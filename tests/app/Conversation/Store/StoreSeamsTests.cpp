// The seams through which the composer, the bubbles and the chat screen call the conversation
// store take only a store that has the operation: a store without it (or with it renamed) does
// not compile, instead of the voice recorder, the stickers, the photo fetch or a send quietly
// doing nothing.
#include <gtest/gtest.h>

#include <type_traits>

#include "app/Conversation/Bubbles/BubbleStoreSeams.hpp"
#include "app/Conversation/Chat/ChatStoreSeams.hpp"
#include "app/Conversation/Composer/ComposerStoreOperations.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {
namespace {

// A store with none of the operations.
struct Bare {};

// A call of one seam, viable or not for the store it is given.
#define SEAM(call) [](auto& s) -> decltype(call) { return call; }
#define SEAM_CASE(call)                                                                                                \
    Case { #call, std::is_invocable_v<decltype(SEAM(call)), Bare&>, std::is_invocable_v<decltype(SEAM(call)), ConversationStore&> }

TEST(StoreSeams, TakeOnlyAStoreThatHasTheOperation) {
    struct Case {
        const char* seam;
        bool takesABareStore;
        bool takesTheConversationStore;
    };
    const Case cases[] = {
        SEAM_CASE(composerStore::startVoiceRecording(s)),
        SEAM_CASE(composerStore::lockVoiceRecording(s)),
        SEAM_CASE(composerStore::cancelVoiceRecording(s)),
        SEAM_CASE(composerStore::sendVoiceRecording(s, 7, 3)),
        SEAM_CASE(composerStore::tickVoiceRecording(s, 4)),
        SEAM_CASE(composerStore::sampleVoiceRecordingLevel(s)),
        SEAM_CASE(composerStore::currentVoiceRecordingSeconds(s)),
        SEAM_CASE(composerStore::sendSticker(s, StickerAsset{}, 7)),
        SEAM_CASE(composerStore::personalStickers(s)),
        SEAM_CASE(composerStore::stickers(s, std::string("daily"))),
        SEAM_CASE(composerStore::addStickerToFavorites(s, StickerAsset{})),
        SEAM_CASE(composerStore::deletePersonalSticker(s, std::string("x"))),
        SEAM_CASE(composerStore::moveFavoriteStickerToFront(s, std::string("x"))),
        SEAM_CASE(composerStore::movePersonalSticker(s, std::string("x"), std::string("y"))),
        SEAM_CASE(composerStore::makePhotoStickerCandidate(s, std::string("x"))),
        SEAM_CASE(bubbleStore::fetchPhoto(s, 1, std::string("m"))),
        SEAM_CASE(bubbleStore::cancelUpload(s, 1)),
        SEAM_CASE(bubbleStore::recordMediaAction(s, std::string("图片已保存到相册"))),
        SEAM_CASE(chatStore::sendPhoto(s, 7, Bytes{}, std::string("image/jpeg"))),
        SEAM_CASE(chatStore::sendAlbum(s, 7, std::vector<Bytes>{}, false)),
        SEAM_CASE(chatStore::sendVideo(s, 7, std::filesystem::path("v.mp4"))),
        SEAM_CASE(chatStore::sendDocument(s, 7, std::filesystem::path("d.pdf"))),
        SEAM_CASE(chatStore::addStickerFromMessage(s, ChatMessage{})),
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.takesABareStore) << c.seam;
        EXPECT_TRUE(c.takesTheConversationStore) << c.seam;
    }
}

} // namespace
} // namespace zuno
