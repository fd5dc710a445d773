#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"
#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "platform/ui/Component.hpp"

namespace zuno {

// One notice: badge, title, time, text and, for account notices, the way to its detail.
struct SystemNoticeCard {
    ChatMessage message;
    std::string timeText;
    std::string icon;
    std::function<void()> openDetail;

    std::string title() const;
    bool showsAction() const;
    ui::View body() const;
};

// One notice in detail, with what to do about it.
struct SystemNoticeDetailView {
    ChatMessage message;

    std::string icon() const;
    std::string title() const;
    std::string suggestion() const;
    ui::View body() const;
};

// The system conversation as a column of notice cards; a placeholder notice from the summary's
// preview when there is none.
class SystemNoticeList : public ui::Component {
public:
    static ui::View make(std::vector<ChatMessage> messages, ConversationSummary summary, Date now);

    SystemNoticeList(std::vector<ChatMessage> messages, ConversationSummary summary, Date now);
    void configure(std::vector<ChatMessage> messages, ConversationSummary summary, Date now);
    ui::View body() override;

    std::vector<ChatMessage> notices() const;
    static std::string icon(std::string_view text);
    const std::optional<ChatMessage>& detailMessage() const { return *detailMessage_; }

private:
    std::vector<ChatMessage> messages_;
    ConversationSummary summary_;
    Date now_;
    ui::State<std::optional<ChatMessage>> detailMessage_;
};

} // namespace zuno
