#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Composer/ComposerInputRules.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "app/Conversation/StickerRecords.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The chat's input bar: a mode toggle, the message field (or the hold-to-talk button in voice
// mode), the emoji button and the send or more button, with at most one panel below. The draft
// and the open panel belong to the chat screen; every action that leaves the composer is one of
// its callbacks.
class ComposerView : public ui::Component {
public:
    struct Inputs {
        ui::Binding<std::string> draft{};
        ui::Binding<std::optional<ComposerPanel>> activePanel{};
        std::shared_ptr<ConversationStore> store{};
        std::function<void()> send{};
        std::function<void()> startVoice{};
        std::function<void()> lockVoice{};
        std::function<void()> cancelVoice{};
        std::function<void()> sendVoice{};
        std::function<void(MoreAction)> openAction{};
        std::function<void(const StickerAsset&)> sendSticker{};
        // Whether a locked recording runs; the hold-to-talk button ignores presses meanwhile.
        std::function<bool()> recordingLocked{};
    };

    static ui::View make(Inputs inputs);

    explicit ComposerView(Inputs inputs) : inputs_(std::move(inputs)) {}
    void configure(Inputs inputs) { inputs_ = std::move(inputs); }
    ui::View body() override;

    ComposerInputMode inputMode() const { return *inputMode_; }
    const std::vector<std::string>& recentEmojis() const { return *recentEmojis_; }

private:
    ui::View inputRow(bool panelOpen);
    ui::View composerField();
    ui::View sendButton();
    ui::View openPanel(ComposerPanel panel);
    void toggleMode();
    void tapPanelButton(ComposerPanel panel);
    void selectEmoji(const std::string& emoji);

    Inputs inputs_;
    ui::State<ComposerInputMode> inputMode_{ComposerInputMode::text};
    ui::State<std::vector<std::string>> recentEmojis_{defaultRecentEmojis()};
};

} // namespace zuno
