#pragma once
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/Conversation/ConversationSummary.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/RowSource.hpp"
#include "platform/ui/State.hpp"

namespace zuno {

class ConversationOrder;
class ConversationRowParts;
class ConversationStore;

// The conversation rows of the messages list, in list order, read from the store whenever the
// list asks: the list draws those near the viewport, and a row stays as drawn while its
// conversation and what its time label reads at `now` stay the same. `now` is the time of the
// body that made the source, read again from the store's clock once the list was written and
// at each tick of `ticks` (a count the list's timer moves on): the rows are asked again then, and
// those whose label reads otherwise are drawn anew.
class ConversationRows final : public ui::RowSource {
public:
    // Draws a row; `parts` are kept with the row for its next drawing.
    using Draw = std::function<ui::View(const ConversationSummary&, Date now, ConversationRowParts& parts)>;
    using Ticks = std::shared_ptr<const ui::State<std::uint64_t>>;
    ConversationRows(std::shared_ptr<ConversationOrder> order, std::shared_ptr<const ConversationStore> store, Date now, Draw draw,
                     Ticks ticks = nullptr);

    std::size_t count() const override;
    std::string key(std::size_t index) const override;
    ui::View draw(std::size_t index, ui::KeptRow& kept) override;

private:
    // Whether the store wrote no part of row `id` after `version` of its list (false when it
    // cannot say).
    bool untouchedSince(std::uint64_t version, std::int64_t id);

    // The rows the store named as written between two versions, asked once for every row.
    struct Touched {
        std::uint64_t since = 0, until = 0;
        std::optional<std::vector<std::int64_t>> ids;
    };
    std::optional<Touched> touched_;
    std::shared_ptr<ConversationOrder> order_;
    std::shared_ptr<const ConversationStore> store_;
    Date now_;
    long today_;
    std::uint64_t nowVersion_ = 0;  // the list's version `now_` was read at (0: at construction)
    Draw draw_;
    Ticks ticks_;
    std::uint64_t nowTick_ = 0;     // the tick `now_` was read at
};

} // namespace zuno
