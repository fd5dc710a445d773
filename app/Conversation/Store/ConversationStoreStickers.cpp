// The sticker library of this device and sticker messages (kept on this device only).
#include <algorithm>

#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/foundation/Unicode.hpp"

namespace zuno {

namespace {

// Keeps the sticker library as one list of assets, while favorites, recents and packs hold only
// ids that are looked up in it when read. Sending a library sticker moves its id to the front of
// recents, adds a local message row and updates the conversation preview. Making or saving a
// sticker puts its asset in the library before its id goes into favorites, so the id can be
// resolved at once. New entries go to the front of favorites and recents, and both lists drop
// their tail at a fixed limit.
constexpr std::size_t favoriteLimit = 48;
constexpr std::size_t recentLimit = 40;

// Erasing first makes a repeated id move to the front rather than appear twice, so the list grows
// only for a new id. With 40 recents and a new one, the insert gives 41 entries and the resize
// drops the last.
void putFirst(std::vector<std::string>& list, const std::string& id, std::size_t limit) {
    std::erase(list, id);
    list.insert(list.begin(), id);
    if (list.size() > limit) list.resize(limit);
}

// These are the prefixes the make and save methods below give their ids; "saved-" also covers
// "saved-photo-". deletePersonalSticker relies on them: an asset whose prefix is not listed here
// stays in the library.
bool isPersonalStickerID(const std::string& id) {
    return id.starts_with("ai-") || id.starts_with("photo-") || id.starts_with("saved-");
}

} // namespace

std::optional<StickerAsset> ConversationStore::sticker(const std::string& id) const {
    for (const auto& s : stickerAssets_.get())
        if (s.id == id) return s;
    return std::nullopt;
}

namespace {
// Keeps the order of the ids and skips those the library does not hold, so the result can be
// shorter than the id list.
template <class Lookup>
std::vector<StickerAsset> resolve(const std::vector<std::string>& ids, Lookup lookup) {
    std::vector<StickerAsset> out;
    for (const auto& id : ids)
        if (auto s = lookup(id)) out.push_back(std::move(*s));
    return out;
}
} // namespace

std::vector<StickerAsset> ConversationStore::favoriteStickers() const {
    return resolve(favoriteStickerIDs_.get(), [this](const std::string& id) { return sticker(id); });
}

std::vector<StickerAsset> ConversationStore::recentStickers() const {
    return resolve(recentStickerIDs_.get(), [this](const std::string& id) { return sticker(id); });
}

std::vector<StickerAsset> ConversationStore::stickers(const std::string& packID) const {
    for (const auto& pack : stickerPacks_.get())
        if (pack.id == packID) return resolve(pack.assetIDs, [this](const std::string& id) { return sticker(id); });
    return {};
}

std::vector<StickerAsset> ConversationStore::searchStickers(const std::string& query) const {
    const std::string term(unicode::trimmed(query));
    std::vector<StickerAsset> out;
    for (const auto& s : stickerAssets_.get()) {
        // A query of nothing but whitespace lists the whole library except AI candidates; any
        // other term can find those too.
        if (term.empty()) {
            if (!s.isAICandidate) out.push_back(s);
            continue;
        }
        bool hit = unicode::containsIgnoringCase(s.title, term) || unicode::containsIgnoringCase(s.text, term);
        for (const auto& k : s.keywords) hit = hit || unicode::containsIgnoringCase(k, term);
        if (hit) out.push_back(s);
    }
    return out;
}

void ConversationStore::rememberRecentSticker(const std::string& id) {
    recentStickerIDs_.modify([&](auto& list) { putFirst(list, id, recentLimit); });
}

ChatMessage ConversationStore::addStickerMessage(std::string text, std::int64_t conversationID) {
    ChatMessage row{.id = nextLocalID(),
                    .conversationID = conversationID,
                    .kind = MessageKind::sticker,
                    .owner = MessageOwner::mine,
                    .status = initialOutgoingStatus(),
                    .text = std::move(text),
                    .seq = 0,
                    .deviceLocal = true};
    applyReplay({row});
    updateConversationPreview(conversationID, row.ownPreview(row.previewText()), now());
    return row;
}

ChatMessage ConversationStore::sendSticker(const StickerAsset& sticker, std::int64_t conversationID) {
    rememberRecentSticker(sticker.id);
    return addStickerMessage(sticker.text, conversationID);
}

// The first asset in library order whose id, title or text equals the name is sent. Without a
// match the name itself becomes the message text, and recents stay as they are.
ChatMessage ConversationStore::sendSticker(const std::string& name, std::int64_t conversationID) {
    for (const auto& s : stickerAssets_.get())
        if (s.id == name || s.title == name || s.text == name) return sendSticker(StickerAsset(s), conversationID);
    return addStickerMessage(name, conversationID);
}

// The asset is added only when its id is unknown, so a sticker already in the library keeps its
// stored fields. A favorite pushed out by the limit of 48 loses its place in this list, not its
// asset.
void ConversationStore::addStickerToFavorites(const StickerAsset& s) {
    if (!sticker(s.id)) stickerAssets_.modify([&](auto& list) { list.push_back(s); });
    favoriteStickerIDs_.modify([&](auto& list) { putFirst(list, s.id, favoriteLimit); });
}

void ConversationStore::removeStickerFromFavorites(const std::string& id) {
    favoriteStickerIDs_.modify([&](auto& list) { std::erase(list, id); });
}

// The id leaves favorites and recents whatever its kind, but the asset itself is erased only for a
// personal id. Other assets stay available to packs and search.
void ConversationStore::deletePersonalSticker(const std::string& id) {
    favoriteStickerIDs_.modify([&](auto& list) { std::erase(list, id); });
    recentStickerIDs_.modify([&](auto& list) { std::erase(list, id); });
    if (isPersonalStickerID(id))
        stickerAssets_.modify([&](auto& list) { std::erase_if(list, [&](const StickerAsset& s) { return s.id == id; }); });
}

void ConversationStore::moveFavoriteStickerToFront(const std::string& id) {
    const auto& list = favoriteStickerIDs_.get();
    // putFirst would insert an unknown id, so this check keeps a sticker that is not a favorite
    // from becoming one.
    if (std::find(list.begin(), list.end(), id) == list.end()) return;
    favoriteStickerIDs_.modify([&](auto& l) { putFirst(l, id, favoriteLimit); });
}

void ConversationStore::movePersonalSticker(const std::string& moved, const std::string& before) {
    const auto& list = favoriteStickerIDs_.get();
    const auto from = std::find(list.begin(), list.end(), moved);
    const auto to = std::find(list.begin(), list.end(), before);
    if (moved == before || from == list.end() || to == list.end()) return;
    // The position is kept as an index because the erase below invalidates iterators into the
    // list.
    const auto target = static_cast<std::size_t>(to - list.begin());
    favoriteStickerIDs_.modify([&](auto& l) {
        std::erase(l, moved);
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(std::min(target, l.size())), moved);
    });
}

void ConversationStore::movePersonalStickerAfter(const std::string& moved, const std::string& after) {
    const auto& list = favoriteStickerIDs_.get();
    const auto from = std::find(list.begin(), list.end(), moved);
    const auto to = std::find(list.begin(), list.end(), after);
    if (moved == after || from == list.end() || to == list.end()) return;
    const auto target = static_cast<std::size_t>(to - list.begin()) + 1;
    favoriteStickerIDs_.modify([&](auto& l) {
        std::erase(l, moved);
        // The target may lie one past the end once the moved id is erased. Moving A after B in [A,
        // B] gives target 2 while one entry is left, so it is capped at 1 and the result is [B,
        // A].
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(std::min(target, l.size())), moved);
    });
}

StickerAsset ConversationStore::makeAIStickerCandidate(const std::string& text, const std::string& style) {
    const std::string_view trimmedText = unicode::trimmed(text);
    std::string label;
    if (trimmedText.empty()) {
        label = "懂你";
    } else {
        const auto characters = unicode::graphemes(trimmedText);
        // Counting graphemes rather than bytes keeps a multi-byte character whole; "ABCDEFGHIJ" is
        // cut to "ABCDEFGH".
        for (std::size_t i = 0; i < characters.size() && i < 8; ++i) label += characters[i];
    }
    StickerAsset s{.id = "ai-" + newClientRequestID(),
                   .title = "AI \u00B7 " + label,
                   .text = label,
                   .symbol = "sparkles",
                   .packID = "ai-local",
                   .keywords = {label, style, "AI", "生成"},
                   .isAICandidate = true};
    stickerAssets_.modify([&](auto& list) { list.push_back(s); });
    // The asset is already in the library by now, so this adds only the favorite id.
    addStickerToFavorites(s);
    return s;
}

StickerAsset ConversationStore::makePhotoStickerCandidate(const std::string& name) {
    StickerAsset s{.id = "photo-" + newClientRequestID(),
                   .title = name,
                   .text = name,
                   .symbol = "photo.on.rectangle.angled",
                   .packID = "photo-local",
                   .keywords = {name, "相册", "自创"},
                   .isAICandidate = false};
    stickerAssets_.modify([&](auto& list) { list.push_back(s); });
    addStickerToFavorites(s);
    return s;
}

void ConversationStore::addStickerFromMessage(const ChatMessage& message) {
    if (message.kind == MessageKind::photo) {
        StickerAsset s{.id = "saved-photo-" + std::to_string(message.id),
                       .title = "图片表情",
                       .text = "图片表情",
                       .symbol = "photo.badge.plus",
                       .packID = "saved-photo",
                       .keywords = {"图片", "表情", "收藏"},
                       .isAICandidate = false};
        // The id comes from the message, so saving the same photo again replaces the earlier asset
        // instead of adding a second.
        stickerAssets_.modify([&](auto& list) {
            std::erase_if(list, [&](const StickerAsset& a) { return a.id == s.id; });
            list.push_back(s);
        });
        addStickerToFavorites(s);
        return;
    }
    if (message.kind != MessageKind::sticker) return;
    for (const auto& s : stickerAssets_.get())
        if (s.text == message.text || s.title == message.text) {
            addStickerToFavorites(StickerAsset(s));
            return;
        }
    // A sticker the library does not know gets an asset built from its message. Its id is tied to
    // the message id, so if that asset exists already, only favorites change.
    addStickerToFavorites(StickerAsset{.id = "saved-" + std::to_string(message.id),
                                       .title = message.text.empty() ? "收藏表情" : message.text,
                                       .text = message.text.empty() ? "贴纸" : message.text,
                                       .symbol = "star.bubble",
                                       .packID = "saved",
                                       .keywords = {message.text, "收藏", "聊天"},
                                       .isAICandidate = false});
}

} // namespace zuno
