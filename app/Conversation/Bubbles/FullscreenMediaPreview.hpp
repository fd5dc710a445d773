#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Bubbles/MediaPreviewItems.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "platform/share/ShareTarget.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The picture handed to the share sheet; every share makes a new one, so sharing the same
// picture twice shows the sheet twice.
struct ImageSharePayload {
    std::string id;
    Picture image;

    explicit ImageSharePayload(Picture p);
    bool operator==(const ImageSharePayload&) const = default;
};

// The full-screen photo viewer of a conversation: the pager over the pictures the messages
// carry, and a fading control layer with close, title, page counter and share on top, and
// forward, save and more below. Saving writes the current picture into the pictures folder and
// says whether it worked; sharing hands it to the share target while the share sheet shows.
class FullscreenMediaPreview : public ui::Component {
public:
    struct Input {
        ChatMessage message;
        std::vector<ChatMessage> mediaMessages;
        std::shared_ptr<ConversationStore> store;
        std::function<void()> dismiss;
    };

    static ui::View make(Input input);

    explicit FullscreenMediaPreview(Input input);
    // The pages stay as they were made; only the store and the dismiss action are taken.
    void configure(Input input);
    ui::View body() override;

    const std::vector<NativeMediaPreviewItem>& items() const { return items_; }
    int currentIndex() const { return *currentIndex_; }
    bool controlsVisible() const { return *controlsVisible_; }
    bool savedNotice() const { return *savedNotice_; }
    const NativeMediaPreviewItem& currentItem() const;

    void shareCurrentImage();
    void saveCurrentImage();

private:
    static Task<void> save(std::shared_ptr<FullscreenMediaPreview> self, Picture image);
    static Task<void> handOver(share::SharedFile file, std::string payloadID, ui::Binding<std::optional<ImageSharePayload>> payload);
    ui::View topToolbar();
    ui::View bottomToolbar();
    ui::View toolbarItem(const std::string& icon, const std::string& title, std::function<void()> action) const;

    std::shared_ptr<ConversationStore> store_;
    std::function<void()> dismiss_;
    std::vector<NativeMediaPreviewItem> items_;
    int initialIndex_ = 0;
    ui::State<bool> savedNotice_{false};
    ui::State<bool> saveFailed_{false};
    ui::State<bool> saving_{false};
    ui::State<std::optional<ImageSharePayload>> sharePayload_{};
    ui::State<bool> controlsVisible_{true};
    ui::State<int> currentIndex_{0};
};

} // namespace zuno
