#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "app/Conversation/ConversationSummary.hpp"

namespace zuno {

class ConversationStore;

// The conversations in the order the list shows them (pinned first, then by their newest
// message, the store's order among equals), kept beside the store: rows the store says it
// wrote alone move to their places, and any other write of the list sorts it anew.
class ConversationOrder {
public:
    explicit ConversationOrder(std::shared_ptr<const ConversationStore> store);

    // The ids in list order, as the store holds the rows now.
    const std::vector<std::int64_t>& ids();
    // The row at a place of that order.
    const ConversationSummary& at(std::size_t index);

private:
    bool before(std::int64_t a, std::int64_t b) const;
    void sortAll();
    // Whether the rows `touched` (written alone, each in the list) can keep their places.
    bool keepPlaces(const std::vector<std::int64_t>& touched) const;
    // Puts a row not in `ids_` at its place among them (nowhere when the store has none).
    void place(std::int64_t id);

    std::shared_ptr<const ConversationStore> store_;
    std::vector<std::int64_t> ids_;
    std::uint64_t version_ = 0;
    bool built_ = false;
};

} // namespace zuno
