#pragma once
#include <memory>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// An album that came from the server: drawn like one sent from this device, its tiles first
// from each photo's blurred preview, then from the photos fetched through the store's cache.
class ReceivedAlbumBubble : public ui::Component {
public:
    static ui::View make(ChatMessage message, std::shared_ptr<ConversationStore> store);

    ReceivedAlbumBubble(ChatMessage message, std::shared_ptr<ConversationStore> store);
    void configure(ChatMessage message, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

    // The size fetched for a tile: the album shows small squares.
    static constexpr const char* tileSize = "m";

private:
    Task<void> load();

    ChatMessage message_;
    std::shared_ptr<ConversationStore> store_;
    // One slot per album photo; empty until fetched.
    ui::State<std::vector<Bytes>> fetched_{};
};

} // namespace zuno
