#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ChatParticipant.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/LocalFlows/LocationPickerController.hpp"
#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"
#include "platform/async/Asio.hpp"
#include "platform/ui/Component.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

class ConversationStore;

// Whether the process runs for UI tests ("ZUNO_UITESTS" is "1").
bool chatLocalFlowsInUITestMode();

struct ChatLocalFlowSheetOptions {
    // Test mode: fixed test sends, no picker opens by itself.
    bool uiTests = chatLocalFlowsInUITestMode();
    // The location source; null: one over the platform's location services.
    std::shared_ptr<LocationPickerController> locationPicker{};
    // Where the test document is written; empty: a new private temporary directory.
    std::filesystem::path temporaryDirectory{};
};

// The sheet the chat screen opens for one more-actions entry: its frame (title and close
// button, or the dark call backdrop), the flow of the action and the system pickers that hang
// off it. Everything a flow sends goes straight to the store.
class ChatLocalFlowSheet final : public ui::Component {
public:
    using Options = ChatLocalFlowSheetOptions;

    ChatLocalFlowSheet(ChatLocalFlow flow, ConversationSummary conversation, std::shared_ptr<ConversationStore> store,
                       std::function<void()> dismiss, Options options = {});
    ui::View body() override;

    // The accessibility identifier of the sheet for an action.
    static std::string identifier(MoreAction action) { return "ChatLocalFlow-" + std::string(moreActionRawValue(action)); }

    // The photo picker's files, as the album flow takes them: placeholders at once, all selected;
    // then the photos' bytes and copies of the videos, filled in off the main executor.
    void importPickedItems(std::vector<std::string> files);
    const std::vector<PickedChatMedia>& pickedAlbumMedia() const { return *pickedAlbumMedia_; }

private:
    ui::View content();
    // Album.
    ui::View albumFlow();
    ui::View albumPickerHeader();
    ui::View albumPickerGrid();
    ui::View albumPickerBottomBar(std::function<void()> send);
    ui::View albumGridTile(const std::string& id, const std::string& title, const std::string& kind, bool isVideo);
    ui::View albumSelectionBadge(const std::string& id) const;
    std::vector<std::string> selectedPhotoOrder() const;
    void sendAlbumSelection();
    Task<void> fillPickedItems(std::vector<std::string> files, std::vector<PickedChatMedia> working, std::uint64_t generation);
    // Calls.
    ui::View callExperience();
    std::string callSubtitle() const;
    ui::View voiceCallStage();
    ui::View callVideoStage();
    ui::View miniCallCard();
    ui::View callParticipantStrip();
    std::vector<ChatParticipant> callParticipants() const;
    ui::View callControl(const std::string& title, const std::string& symbol, bool active, std::function<void()> action);
    void hangUp();
    ui::View fileFlow();
    ui::View locationFlow();
    ui::View cameraFlow();
    void openSystemCamera();
    void sendCapture();
    ui::View favoritesFlow();
    ui::View contactFlow();
    ui::View selectableRow(const std::string& title, const std::string& subtitle, const std::string& icon, bool selected,
                           std::function<void()> action);
    std::vector<ChatMessage> filteredFavorites() const;
    std::vector<ChatParticipant> contactCandidates() const;
    std::optional<ChatParticipant> selectedContact(const std::vector<ChatParticipant>& candidates) const;
    void close() const;

    ChatLocalFlow flow_;
    ConversationSummary conversation_;
    std::shared_ptr<ConversationStore> store_;
    std::function<void()> dismiss_;
    Options options_;
    std::shared_ptr<LocationPickerController> locationPicker_;
    ui::State<bool> showFilePicker_{false};
    ui::State<std::string> cameraMode_{"照片"};
    ui::State<std::optional<std::string>> capturedMedia_{};
    ui::State<std::optional<PickedChatMedia>> systemCameraMedia_{};
    ui::State<bool> showSystemCamera_{false};
    ui::State<bool> didAutoOpenSystemPicker_{false};
    ui::State<std::string> favoriteQuery_{""};
    ui::State<std::string> contactQuery_{""};
    ui::State<std::int64_t> selectedContactID_{0};
    ui::State<std::set<std::string>> selectedPhotos_{};
    ui::State<std::string> selectedAlbumTab_{"最近"};
    ui::State<std::vector<PickedChatMedia>> pickedAlbumMedia_{};
    ui::State<bool> showPhotoPicker_{false};
    ui::State<bool> includeOriginalPhoto_{false};
    // A newer pick supersedes an import still filling in an older one.
    std::uint64_t importGeneration_ = 0;
    ui::State<std::string> callState_{"待呼叫"};
    ui::State<bool> speakerEnabled_{true};
    ui::State<bool> muted_{false};
    ui::State<bool> cameraOff_{false};
    ui::State<bool> liveCaptionEnabled_{false};
    ui::State<bool> minimizedCall_{false};
};

} // namespace zuno
