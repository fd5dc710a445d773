#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/Conversation/Chat/ChatMessageRows.hpp"
#include "app/Conversation/Chat/ChatModal.hpp"
#include "app/Conversation/ChatConnectionState.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/Composer/ComposerInputRules.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"
#include "app/Search/SearchModels.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/Derived.hpp"
#include "platform/ui/ScrollProxy.hpp"

namespace zuno {

class ConversationStore;

// One conversation on its own screen: its header, banner, messages, reply and edit bars, the
// pending photo tray, the connection hint and the composer, and the sheets its actions open.
// The system conversation shows its notices instead. Holds only the state of one visit.
class ChatScreen : public ui::Component {
public:
    // The screen for a conversation, kept for as long as the same conversation is on the path.
    static ui::View make(ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
                         std::optional<MessageJumpTarget> jumpTarget = std::nullopt);

    ChatScreen(ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
               std::optional<MessageJumpTarget> jumpTarget = std::nullopt);
    ui::View body() override;

    // The store's live copy of the conversation, else the one the screen was opened with.
    ConversationSummary currentConversation() const;

    // Composer.
    void sendDraft();
    void openMoreAction(MoreAction action);
    static bool shouldUseLegacyMediaFlow();

    // Bubble actions that change the screen's own state.
    void reply(const ChatMessage& message) { replyingTo_ = std::optional<ChatMessage>(message); }
    void requestEdit(const ChatMessage& message);

    // Picked media and the pending tray.
    void movePendingMedia(const std::string& id, int direction);
    void removePendingMedia(const std::string& id);
    void sendPendingMedia();
    void sendPickedMedia(const std::vector<PickedChatMedia>& picked);
    // Files chosen in the photo picker: videos go out one after the other, photos join the tray.
    Task<void> loadPickedItems(std::vector<std::string> items);

    const std::string& draft() const { return *draft_; }
    const std::optional<ChatMessage>& replyingTo() const { return *replyingTo_; }
    const std::optional<ChatMessage>& editing() const { return *editing_; }
    const std::optional<ComposerPanel>& composerPanel() const { return *composerPanel_; }
    const std::optional<ChatModal>& activeModal() const { return *activeModal_; }
    const std::optional<ChatLocalFlow>& activeCallFlow() const { return *activeCallFlow_; }
    const std::vector<PickedChatMedia>& pendingPickedMedia() const { return *pendingPickedMedia_; }
    const std::string& pendingCaption() const { return *pendingCaption_; }
    bool pendingSendOriginal() const { return *pendingSendOriginal_; }
    bool showsPhotoPicker() const { return *showChatPhotoPicker_; }
    bool showsSystemCamera() const { return *showChatSystemCamera_; }
    bool showsDocumentPicker() const { return *showDocumentPicker_; }
    std::optional<std::int64_t> highlightedMessageID() const { return *highlightedMessageID_; }
    const ui::ScrollProxy& scrollProxy() const { return scroll_; }

private:
    std::shared_ptr<ChatScreen> self() { return std::static_pointer_cast<ChatScreen>(shared_from_this()); }
    void leave();

    ui::View systemNoticeBody();
    ui::View chatBody();
    ui::View header();
    ui::View withPresentations(ui::View stack);
    ui::View messageList();
    ui::View messageRow(const ChatMessageRows::Row& row);
    // Scrolls the list to where a person reads on.
    void scrollToReadingPlace();
    ui::View pendingTray();
    ui::View infoSheet();
    ui::View forwardSheet(const ChatMessage& message);
    ui::View localFlowSheet(const ChatLocalFlow& flow, std::function<void()> close);
    // A text of the composer or the tray's caption: through the store, or made on the device.
    void sendTextMessage(const std::string& text);
    void report(const std::string& failure);

    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    std::optional<MessageJumpTarget> jumpTarget_;

    ui::State<std::string> draft_{std::string()};
    ui::State<std::optional<ChatMessage>> replyingTo_;
    ui::State<std::optional<ChatMessage>> editing_;
    ui::State<std::optional<ComposerPanel>> composerPanel_;
    ui::State<std::optional<ChatMessage>> forwarding_;
    ui::State<std::optional<ChatMessage>> mediaPreview_;
    ui::State<std::optional<ChatModal>> activeModal_;
    ui::State<std::optional<ChatLocalFlow>> activeCallFlow_;
    ui::State<std::vector<PickedChatMedia>> pendingPickedMedia_;
    ui::State<std::string> pendingCaption_{std::string()};
    ui::State<bool> pendingSendOriginal_{false};
    ui::State<bool> showChatPhotoPicker_{false};
    ui::State<bool> showChatSystemCamera_{false};
    ui::State<bool> showDocumentPicker_{false};
    ui::State<std::optional<std::int64_t>> highlightedMessageID_;
    ui::ScrollProxy scroll_;
    // What the screen shows of the store around its list, heard apart from the rest of it (each
    // message rewrites the rows and the sync state): the header's part of the conversation's row
    // and whether the chat is sealed; the connection and the count of messages waiting to go.
    ui::Derived<std::pair<ConversationSummary, bool>> header_;
    ui::Derived<std::pair<ChatConnectionState, std::int64_t>> connection_;
    // Asked as the screen was made, so its first drawing is already at that place.
    bool openingScrollAsked_ = false;
};

} // namespace zuno
