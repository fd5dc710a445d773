#pragma once
#include <memory>
#include <optional>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The content of a photo message: a rounded picture sized to the photo, from the fetched
// rendition, the sender's local copy or the blurred thumbnail (else a grey fill), with the
// sending, waiting and failure veils. On screen it fetches the 640-pixel rendition once
// unless the photo is local or already loaded.
class PhotoBubble : public ui::Component {
public:
    static ui::View make(ChatMessage message, std::shared_ptr<ConversationStore> store);

    PhotoBubble(ChatMessage message, std::shared_ptr<ConversationStore> store);
    void configure(ChatMessage message, std::shared_ptr<ConversationStore> store);
    ui::View body() override;

    bool loading() const { return *loading_; }
    bool hasLoadedImage() const { return loadedImage_->has_value(); }

private:
    Task<void> loadX();
    ui::View picture(PointSize frame) const;
    ui::View statusOverlay(PointSize size) const;

    ChatMessage message_;
    std::shared_ptr<ConversationStore> store_;
    ui::State<std::optional<Picture>> loadedImage_{};
    ui::State<bool> loading_{false};
};

} // namespace zuno
