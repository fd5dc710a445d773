/*
 * Holds the built-in stickers and packs as tables built on first use and returned by reference.
 * The two are joined by id text in both directions: an asset names its pack in packID, and a pack
 * lists its stickers in assetIDs, so a new sticker needs an entry in both. The ConversationStore
 * constructor fills its own sticker lists from these tables.
 */
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

const std::vector<StickerAsset>& ConversationStore::officialStickerAssets() {
    // The values fill StickerAsset by position, title before text, as the coffee entry shows with
    // its two different wordings. isAICandidate is left out and stays false.
    static const std::vector<StickerAsset> assets{
        {"daily-received", "收到", "收到", "checkmark.bubble.fill", "daily", {"收到", "ok", "了解"}},
        {"daily-thanks", "谢谢", "谢谢", "hands.sparkles.fill", "daily", {"谢谢", "感谢"}},
        {"daily-later", "马上", "马上", "clock.badge.checkmark.fill", "daily", {"马上", "稍等"}},
        {"daily-no-problem", "没问题", "没问题", "hand.thumbsup.fill", "daily", {"没问题", "可以"}},
        {"daily-thinking", "想想", "想想", "brain.head.profile", "daily", {"思考", "想想"}},
        {"daily-busy", "忙着", "忙着", "figure.run", "daily", {"忙", "稍后"}},
        {"daily-coffee", "喝咖啡", "咖啡", "cup.and.saucer.fill", "daily", {"咖啡", "休息"}},
        {"daily-goodnight", "晚安", "晚安", "moon.stars.fill", "daily", {"晚安", "睡觉"}},
        {"mood-happy", "开心", "开心", "face.smiling.fill", "mood", {"开心", "高兴"}},
        {"mood-proud", "得意", "得意", "sparkles", "mood", {"得意", "闪亮"}},
        {"mood-shocked", "震惊", "震惊", "exclamationmark.bubble.fill", "mood", {"震惊", "惊讶"}},
        {"mood-sad", "委屈", "委屈", "cloud.rain.fill", "mood", {"委屈", "难过"}},
        {"mood-angry", "生气", "生气", "flame.fill", "mood", {"生气", "怒"}},
        {"mood-love", "比心", "比心", "heart.fill", "mood", {"爱", "比心"}},
        {"mood-cheer", "加油", "加油", "bolt.heart.fill", "mood", {"加油", "鼓励"}},
        {"mood-sleepy", "困了", "困了", "bed.double.fill", "mood", {"困", "睡"}},
    };
    return assets;
}

const std::vector<StickerPack>& ConversationStore::officialStickerPacks() {
    // The number in each subtitle is plain text and has to be kept equal to the ids listed, eight
    // in both packs. The closing true sets isOfficial.
    static const std::vector<StickerPack> packs{
        {"daily",
         "日常回应",
         "8 个常用",
         "checkmark.bubble.fill",
         {"daily-received", "daily-thanks", "daily-later", "daily-no-problem", "daily-thinking", "daily-busy",
          "daily-coffee", "daily-goodnight"},
         true},
        {"mood",
         "情绪Zuno",
         "8 个表情",
         "face.smiling.fill",
         {"mood-happy", "mood-proud", "mood-shocked", "mood-sad", "mood-angry", "mood-love", "mood-cheer", "mood-sleepy"},
         true},
    };
    return packs;
}

const std::vector<StickerAsset>& ConversationStore::sampleStickerAssets() {
    // A separate copy made on the first call, so its elements have other addresses than the
    // official ones though they compare equal.
    static const std::vector<StickerAsset> copy = officialStickerAssets();
    return copy;
}

const std::vector<StickerPack>& ConversationStore::sampleStickerPacks() {
    static const std::vector<StickerPack> copy = officialStickerPacks();
    return copy;
}

} // namespace zuno
