#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Conversation/Bubbles/SwipeReplyTracker.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// What a bubble reports; the chat screen carries each out through its store or its own state.
struct MessageBubbleActions {
    std::function<void()> retry{};        // resend this failed message
    std::function<void()> deleteLocal{};  // delete it on this device only
    std::function<void()> recall{};
    std::function<void()> requestEdit{};  // start editing it
    std::function<void()> reply{};        // make it the reply target
    std::function<void()> forward{};
    std::function<void()> favorite{};     // add it to, or remove it from, the favourites
    std::function<void()> addSticker{};   // save its picture as a sticker
    std::function<void()> openMedia{};    // open its photo or album full screen
};

// One message as one row of the chat: on the user's side or the other's, the kind's content in
// the bubble with its reply line and status line, the long-press menu, swipe-to-reply, the
// highlight flash and the delete confirmation. Notices draw as a centred caption line.
class MessageBubbleView : public ui::Component {
public:
    struct Input {
        ChatMessage message;
        bool highlighted = false;
        MessageBubbleActions actions{};
        bool isFavorite = false;
        std::shared_ptr<ConversationStore> store{};  // handed on to the content views
        std::optional<std::string> writerName{};     // shown above the bubble (a group's received messages)
    };

    // The row for one message, keyed "msg-" and its id, so its state lives as long as the
    // message stays in the list.
    static ui::View make(Input input);

    explicit MessageBubbleView(Input input) : in_(std::move(input)) {}
    void configure(Input input) { in_ = std::move(input); }
    ui::View body() override;

    double horizontalDragOffset() const { return swipe_->offset(); }
    bool didTriggerSwipeReply() const { return swipe_->triggered(); }
    double flashOpacity() const { return *flashOpacity_; }

    // The left-edge zone a rightward drag leaves to the chat screen's back swipe.
    static constexpr double backSwipeEdge = 36;

private:
    bool mine() const { return in_.message.owner == MessageOwner::mine; }
    bool canSwipeReply() const;
    ui::View replyIcon() const;
    ui::View bubble();
    // Absent when there is nothing to say under the content.
    std::optional<ui::View> statusLine() const;
    std::vector<ui::View> menuItems();
    ui::View messageContent();
    void swipeChanged(const ui::DragValue& v);
    void swipeEnded();
    void triggerHighlightFlash();
    void call(const std::function<void()>& f) const {
        if (f) f();
    }

    Input in_;
    ui::State<SwipeReplyTracker> swipe_{};
    ui::State<double> flashOpacity_{0.0};
    ui::State<bool> showsDeleteConfirmation_{false};
    // Each flash pulse has its own number; the fade of an older pulse does nothing.
    ui::State<int> flashPulse_{0};
};

} // namespace zuno
