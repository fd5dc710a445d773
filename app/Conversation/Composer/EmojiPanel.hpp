#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Composer/AIStickerDraft.hpp"
#include "app/Conversation/Composer/StickerPanelTab.hpp"
#include "app/Conversation/StickerRecords.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The composer's emoji and sticker panel: the emoji tab (recent and all emoji), the official
// packs and the personal stickers (reordered by dragging), and the AI sticker composer as a
// sheet. It hands emoji and stickers back through its callbacks and never closes itself; its
// view state starts afresh every time the composer opens it.
class EmojiPanel : public ui::Component {
public:
    struct Inputs {
        std::shared_ptr<ConversationStore> store{};
        std::vector<std::string> recentEmojis{};
        std::function<void(const std::string&)> selectEmoji{};
        std::function<void(const StickerAsset&)> sendSticker{};
        // Makes the ids of AI candidates; a new UUID each by default.
        std::function<std::string()> newCandidateID{};
    };

    static ui::View make(Inputs inputs);

    explicit EmojiPanel(Inputs inputs);
    void configure(Inputs inputs);
    ui::View body() override;

    StickerPanelTab selectedTab() const { return *selectedTab_; }
    const std::string& selectedPackID() const { return *selectedPackID_; }
    const std::optional<std::string>& draggingStickerID() const { return *draggingStickerID_; }
    const AIStickerDraft& ai() const { return *ai_; }

    // The section title of the panel and the AI composer.
    static ui::View panelTitle(const std::string& text);

    // AI composer operations (also reached through its buttons).
    void openAIComposer(std::optional<StickerAsset> base);
    void generateAICandidates();
    void saveSelectedAICandidate();
    void sendSelectedAICandidate();

private:
    // Panel frame and emoji tab.
    ui::View tabBar();
    ui::View content();
    ui::View emojiGrid(const std::vector<std::string>& emojis);

    // Packs and personal stickers.
    ui::View packSelector();
    ui::View stickerGrid(const std::vector<StickerAsset>& stickers);
    ui::View personalStickerGrid();
    ui::View stickerButton(const StickerAsset& sticker, bool managePersonal);
    ui::View addStickerButton();

    // AI composer.
    ui::View aiStickerComposer();
    ui::View aiHeader();
    ui::View aiModeSelector();
    ui::View aiMaterialPreview();
    ui::View aiSourceCard();
    ui::View aiTargetCard();
    ui::View aiPromptEditor();
    ui::View aiQuickGuides();
    ui::View aiStyleControls();
    ui::View aiChipRow(const std::string& title, const std::vector<std::string>& items, ui::Binding<std::string> selection);
    ui::View aiResultArea();
    ui::View aiCandidateTile(const StickerAsset& candidate);
    ui::View aiComposerBottomBar();
    void appendAIPrompt(const std::string& sentence);

    Inputs inputs_;
    ui::State<StickerPanelTab> selectedTab_;
    ui::State<std::string> selectedPackID_;
    ui::State<std::optional<std::string>> draggingStickerID_;
    ui::State<bool> showCreateSheet_{false};
    ui::State<AIStickerDraft> ai_;
};

} // namespace zuno
