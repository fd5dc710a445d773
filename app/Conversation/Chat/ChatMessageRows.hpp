#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ConversationKind.hpp"
#include "platform/ui/RowSource.hpp"

namespace zuno {

class ConversationStore;

// The rows of a chat's message list, read from the store whenever the list asks: the list draws
// those near the viewport, and a row stays as drawn while its message, the quote it shows and its
// marks stay the same.
class ChatMessageRows final : public ui::RowSource {
public:
    // What a row is drawn from: its message, whether it is the oldest loaded (its appearing asks
    // for the page before it), the quoted message's preview, the name of its writer shown above
    // it, and its marks.
    struct Row {
        const ChatMessage& message;
        bool oldest;
        const std::optional<std::string>& reply;
        const std::optional<std::string>& writer;
        bool highlighted, favorite;
    };
    using Draw = std::function<ui::View(const Row&)>;

    // `kind` is the conversation's: a group's received messages are named by their writers.
    ChatMessageRows(std::shared_ptr<const ConversationStore> store, std::int64_t conversationID, ConversationKind kind,
                    std::optional<std::int64_t> highlighted, Draw draw);

    // The scroll anchor (and key) of a message's row.
    static std::string anchor(std::int64_t messageID);

    std::size_t count() const override;
    std::string key(std::size_t index) const override;
    ui::View draw(std::size_t index, ui::KeptRow& kept) override;
    std::optional<std::size_t> find(std::string_view anchor) const override;
    std::uint64_t revision() const override;

private:
    std::shared_ptr<const ConversationStore> store_;
    std::int64_t conversationID_;
    ConversationKind kind_;
    std::optional<std::int64_t> highlighted_;
    Draw draw_;
};

} // namespace zuno
