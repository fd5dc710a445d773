#include "app/Conversation/List/ConversationOrder.hpp"

#include <algorithm>
#include <unordered_set>

#include "app/Conversation/List/ConversationListRules.hpp"
#include "app/Conversation/Store/ConversationStore.hpp"

namespace zuno {

ConversationOrder::ConversationOrder(std::shared_ptr<const ConversationStore> store) : store_(std::move(store)) {}

const std::vector<std::int64_t>& ConversationOrder::ids() {
    const auto version = store_->conversationsVersion();
    if (built_ && version == version_) return ids_;
    const auto touched = built_ ? store_->conversationsTouchedSince(version_) : std::nullopt;
    if (!touched) {
        sortAll();
    } else if (!touched->empty() && !keepPlaces(*touched)) {
        // The rows written leave their places, then each finds its own among the others.
        const std::unordered_set<std::int64_t> moved(touched->begin(), touched->end());
        std::erase_if(ids_, [&](std::int64_t id) { return moved.contains(id); });
        for (auto id : moved) place(id);
    }
    version_ = version;
    built_ = true;
    return ids_;
}

const ConversationSummary& ConversationOrder::at(std::size_t index) { return *store_->conversation(ids()[index]); }

bool ConversationOrder::before(std::int64_t a, std::int64_t b) const {
    const ConversationSummary* x = store_->conversation(a);
    const ConversationSummary* y = store_->conversation(b);
    if (conversationList::sortConversations(*x, *y)) return true;
    if (conversationList::sortConversations(*y, *x)) return false;
    return x < y;  // equals keep the store's order, as a stable sort of it does
}

bool ConversationOrder::keepPlaces(const std::vector<std::int64_t>& touched) const {
    // The others were in order and are as they were: the list stays sorted when each row
    // written still sorts after the row before it and before the row after it.
    for (auto id : touched) {
        const auto it = std::find(ids_.begin(), ids_.end(), id);
        if (it == ids_.end() || !store_->conversation(id)) return false;
        if (it != ids_.begin() && !before(*std::prev(it), id)) return false;
        if (std::next(it) != ids_.end() && !before(id, *std::next(it))) return false;
    }
    return true;
}

void ConversationOrder::sortAll() {
    const auto rows = conversationList::sortedRows(store_->conversations());
    ids_.clear();
    ids_.reserve(rows.size());
    for (const auto* row : rows) ids_.push_back(row->id);
}

void ConversationOrder::place(std::int64_t id) {
    if (!store_->conversation(id)) return;
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id, [this](std::int64_t a, std::int64_t b) { return before(a, b); });
    ids_.insert(at, id);
}

} // namespace zuno
