#pragma once
// A chat screen's foot as the chat screen hosts it: its draft, open panel, reply and edit
// targets, its text send (trim, then edit, reply or send through the store) and a log of the
// more actions it was asked to open.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/Composer/ChatComposerSection.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"
#include "platform/async/MainExecutor.hpp"
#include "platform/async/Spawn.hpp"
#include "platform/foundation/Unicode.hpp"
#include "platform/ui/TestHost.hpp"

namespace zuno::composertest {

struct ChatHarness : ui::Component {
    std::shared_ptr<ConversationStore> store;
    std::int64_t conversationID = 0;
    ui::State<std::string> draft{std::string()};
    ui::State<std::optional<ComposerPanel>> panel{std::nullopt};
    ui::State<std::optional<std::int64_t>> replyTarget{std::nullopt};
    ui::State<std::optional<std::int64_t>> editTarget{std::nullopt};
    // Each opened action with the panel as it was when the chat screen was asked.
    std::vector<std::pair<MoreAction, std::optional<ComposerPanel>>> opened;
    std::chrono::steady_clock::duration tickInterval = std::chrono::seconds(1);
    std::chrono::steady_clock::duration meterInterval = std::chrono::milliseconds(80);

    ChatHarness(std::shared_ptr<ConversationStore> s, std::int64_t conversation)
        : store(std::move(s)), conversationID(conversation) {}

    void send() {
        std::string text(unicode::trimmed(*draft));
        if (text.empty()) return;
        if (auto id = *editTarget)
            spawnDetached(mainExecutor(), store->editMessage(*id, text), "[test]");
        else if (auto reply = *replyTarget)
            spawnDetached(mainExecutor(), store->replyTo(*reply, conversationID, text), "[test]");
        else
            spawnDetached(mainExecutor(), store->sendText(text, conversationID), "[test]");
        draft = std::string();
        editTarget = std::nullopt;
        replyTarget = std::nullopt;
        panel = std::nullopt;
    }

    ui::View body() override {
        return ui::VStack({ChatComposerSection::make({
            .store = store,
            .conversationID = conversationID,
            .draft = draft.binding(),
            .panel = panel.binding(),
            .send = [this] { send(); },
            .openMoreAction = [this](MoreAction a) { opened.emplace_back(a, *panel); },
            .tickInterval = tickInterval,
            .meterInterval = meterInterval,
        })});
    }
};

} // namespace zuno::composertest
