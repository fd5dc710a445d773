#include "app/Conversation/List/ConversationRows.hpp"

#include <algorithm>

#include "app/Conversation/List/ConversationOrder.hpp"
#include "app/Conversation/List/ConversationRowParts.hpp"
#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

namespace {

// What a row was drawn from: its conversation, the step of its time label, and the version of
// the store's list it was last seen to stand at; and the parts its next drawing may take.
struct RowInput {
    ConversationSummary conversation;
    std::int64_t labelStep = 0;
    mutable std::uint64_t version = 0;
    std::shared_ptr<ConversationRowParts> parts;
};

} // namespace

ConversationRows::ConversationRows(std::shared_ptr<ConversationOrder> order, std::shared_ptr<const ConversationStore> store,
                                   Date now, Draw draw, Ticks ticks)
    : order_(std::move(order)), store_(std::move(store)), now_(now), today_(calendarDay(now)), draw_(std::move(draw)),
      ticks_(std::move(ticks)), nowTick_(ticks_ ? ticks_->peek() : 0) {}

std::size_t ConversationRows::count() const { return order_->ids().size(); }

std::string ConversationRows::key(std::size_t index) const { return std::to_string(order_->ids()[index]); }

ui::View ConversationRows::draw(std::size_t index, ui::KeptRow& kept) {
    const ConversationSummary& row = order_->at(index);
    const auto version = store_->conversationsVersion();
    // Read as the rows are drawn, so that each tick asks for them again.
    const auto tick = ticks_ ? ticks_->get() : 0;
    // The source outlives the body that made it: the time labels read the clock again when the
    // list was written since, or the clock ticked.
    if (version != nowVersion_ || tick != nowTick_) {
        if (nowVersion_ != 0 || tick != nowTick_) {
            now_ = store_->now();
            today_ = calendarDay(now_);
        }
        nowVersion_ = version;
        nowTick_ = tick;
    }
    const auto step = conversationTimeLabelStep(row.lastMessageAt, now_, today_);
    std::shared_ptr<ConversationRowParts> parts;
    if (kept.node && kept.input) {
        const auto& was = *static_cast<const RowInput*>(kept.input.get());
        // A row the store has not written since stands without comparing the whole conversation.
        if (was.labelStep == step && (untouchedSince(was.version, row.id) || was.conversation == row)) {
            was.version = version;
            return ui::View(kept.node);
        }
        parts = was.parts;
    }
    if (!parts) parts = std::make_shared<ConversationRowParts>();
    kept.input = std::make_shared<const RowInput>(RowInput{row, step, version, parts});
    return draw_(row, now_, *parts);
}

bool ConversationRows::untouchedSince(std::uint64_t version, std::int64_t id) {
    const auto current = store_->conversationsVersion();
    if (version == current) return true;
    if (!touched_ || touched_->since != version || touched_->until != current) {
        auto ids = store_->conversationsTouchedSince(version);
        if (ids) std::sort(ids->begin(), ids->end());
        touched_ = Touched{version, current, std::move(ids)};
    }
    return touched_->ids && !std::binary_search(touched_->ids->begin(), touched_->ids->end(), id);
}

} // namespace zuno
