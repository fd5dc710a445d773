#include "app/Conversation/List/ConversationRows.hpp"

#include "app/Conversation/List/ConversationOrder.hpp"
#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

namespace {

// What a row was drawn from: its conversation, and the step of its time label.
struct RowInput {
    ConversationSummary conversation;
    std::int64_t labelStep = 0;
};

} // namespace

ConversationRows::ConversationRows(std::shared_ptr<ConversationOrder> order, std::shared_ptr<const ConversationStore> store,
                                   Date now, Draw draw)
    : order_(std::move(order)), store_(std::move(store)), now_(now), today_(calendarDay(now)), draw_(std::move(draw)) {}

std::size_t ConversationRows::count() const { return order_->ids().size(); }

std::string ConversationRows::key(std::size_t index) const { return std::to_string(order_->ids()[index]); }

ui::View ConversationRows::draw(std::size_t index, ui::KeptRow& kept) {
    const ConversationSummary& row = order_->at(index);
    const auto step = conversationTimeLabelStep(row.lastMessageAt, now_, today_);
    if (kept.node && kept.input) {
        const auto& was = *static_cast<const RowInput*>(kept.input.get());
        if (was.labelStep == step && was.conversation == row) return ui::View(kept.node);
    }
    kept.input = std::make_shared<const RowInput>(RowInput{row, step});
    return draw_(row, now_);
}

} // namespace zuno
