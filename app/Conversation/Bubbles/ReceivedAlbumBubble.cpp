/*
 * Hands a copy of the message, its local album bytes filled in, to LocalAlbumBubble for drawing.
 * The first draw uses the stripped previews; load then fetches up to four photos one after another
 * and publishes them together, which redraws the tiles.
 */
#include "app/Conversation/Bubbles/ReceivedAlbumBubble.hpp"

#include "app/Conversation/Bubbles/LocalAlbumBubble.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

using namespace ui;

View ReceivedAlbumBubble::make(ChatMessage message, std::shared_ptr<ConversationStore> store) {
    return child<ReceivedAlbumBubble>([message, store] { return std::make_shared<ReceivedAlbumBubble>(message, store); },
                                      [message, store](ReceivedAlbumBubble& b) { b.configure(message, store); });
}

ReceivedAlbumBubble::ReceivedAlbumBubble(ChatMessage message, std::shared_ptr<ConversationStore> store)
    : message_(std::move(message)), store_(std::move(store)) {}

void ReceivedAlbumBubble::configure(ChatMessage message, std::shared_ptr<ConversationStore> store) {
    message_ = std::move(message);
    store_ = std::move(store);
}

View ReceivedAlbumBubble::body() {
    // Both branches yield a temporary vector, which the reference keeps alive until body returns.
    // A message without an album gives an empty one.
    const auto& photos = message_.albumPhotos ? *message_.albumPhotos : std::vector<AlbumPhotoRef>{};
    std::vector<Bytes> shown;
    shown.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // A slot that is missing or empty falls back to the preview, which covers photos not yet
        // fetched, failed fetches and those beyond the fourth.
        const bool loaded = i < fetched_->size() && !(*fetched_)[i].empty();
        shown.push_back(loaded ? (*fetched_)[i] : photos[i].strippedThumb);
    }
    ChatMessage drawn = message_;
    drawn.localAlbumPhotoData = std::move(shown);
    auto self = std::static_pointer_cast<ReceivedAlbumBubble>(shared_from_this());
    return LocalAlbumBubble{std::move(drawn)}
        .body()
        .accessibilityIdentifier("ReceivedAlbum-" + std::to_string(message_.id))
        .task([self] { return self->load(); });
}

Task<void> ReceivedAlbumBubble::load() {
    // Members are used again after each await, so the coroutine holds the bubble itself.
    auto keep = std::static_pointer_cast<ReceivedAlbumBubble>(shared_from_this());
    if (!store_ || !message_.albumPhotos) co_return;
    const std::size_t count = message_.albumPhotos->size();
    // Only the tiles on show are fetched; the badge counts the rest.
    const std::size_t shown = std::min<std::size_t>(count, 4);
    // A full set of slots marks the work as done, even if some are empty, so a photo that failed
    // is not asked for again. An empty album also ends here.
    if (fetched_->size() == count) co_return;
    std::vector<Bytes> slots(count);
    for (std::size_t i = 0; i < shown; ++i) {
        auto store = store_;
        // Made before it is awaited: GCC destroys a temporary of an awaited expression twice.
        auto fetching = store->fetchAlbumPhoto(message_.id, i, tileSize);
        auto bytes = co_await std::move(fetching);
        if (bytes) slots[i] = std::move(*bytes);
    }
    // For six photos this is six slots, of which the last two stay empty.
    fetched_ = std::move(slots);
}

} // namespace zuno
