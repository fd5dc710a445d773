#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Conversation/Composer/ComposerInputRules.hpp"
#include "app/Conversation/Composer/MoreAction.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

class ConversationStore;

// The foot of a chat screen: the composer, and below it the voice recording bar while the
// store records. The chat screen hands in its draft, its open panel, its text send and its
// more-action handler; recording and stickers go straight to the store.
class ChatComposerSection : public ui::Component {
public:
    struct Inputs {
        std::shared_ptr<ConversationStore> store{};
        std::int64_t conversationID = 0;
        ui::Binding<std::string> draft{};
        ui::Binding<std::optional<ComposerPanel>> panel{};
        // Sends, replies or edits with the draft (the chat screen trims and clears it).
        std::function<void()> send{};
        // Opens the flow of a more-panel action (the keyboard is already hidden).
        std::function<void(MoreAction)> openMoreAction{};
        std::chrono::steady_clock::duration tickInterval = std::chrono::seconds(1);
        std::chrono::steady_clock::duration meterInterval = std::chrono::milliseconds(80);
    };

    static ui::View make(Inputs inputs);

    explicit ChatComposerSection(Inputs inputs);
    void configure(Inputs inputs) { inputs_ = std::move(inputs); }
    ui::View body() override;

private:
    void startVoice();
    void sendVoice(std::int64_t seconds);

    Inputs inputs_;
};

} // namespace zuno
