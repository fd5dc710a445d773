#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ui/View.hpp"

namespace zuno::ui {

// A row drawn before under its key: its node and what the source drew it from (in the source's
// own type).
struct KeptRow {
    NodePtr node;
    std::shared_ptr<const void> input;
};

// The rows of a long keyed list, which the lazy container holding them draws a window of: the
// rows near the viewport are drawn (and kept while they stay near it), the others are two
// spaces of their height in the model. A body hands the source over in place of a ForEach of
// every item; the host asks it for rows as they come near the viewport, also in passes the
// body does not run in, so a source reads the state it draws from when asked, not a copy.
class RowSource {
public:
    virtual ~RowSource() = default;
    // How many rows there are.
    virtual std::size_t count() const = 0;
    // The key of the row at `index`, unique among the rows: its identity, and its scroll anchor.
    virtual std::string key(std::size_t index) const = 0;
    // Draws the row at `index`. `kept` holds what was drawn under its key before (no node when
    // nothing was): a source hands that node back while the row would draw the same, and
    // leaves in `kept.input` what a new row is drawn from.
    virtual View draw(std::size_t index, KeptRow& kept) = 0;
    // The row whose key is `anchor`; by default every key is asked.
    virtual std::optional<std::size_t> find(std::string_view anchor) const;
    // What the rows are drawn from, as a number that changes whenever that does (0: not known).
    // Between two sources of equal nonzero revisions the rows drawn are kept as they are, with
    // no row asked again.
    virtual std::uint64_t revision() const { return 0; }

    // The height of a row in the viewport model (0: the host's default).
    double rowHeight = 0;
};

// The rows of `source`, inside a lazy container (LazyVStack, List): a window around the
// viewport. In any other container every row is drawn.
View Rows(std::shared_ptr<RowSource> source);

// A source over a list of items: row i is `draw(items[i])`, keyed `key(items[i])`; a row is
// kept while its item stays equal.
template <class Item, class KeyF, class DrawF>
class ItemRows final : public RowSource {
public:
    ItemRows(std::shared_ptr<const std::vector<Item>> items, KeyF key, DrawF draw)
        : items_(std::move(items)), key_(std::move(key)), draw_(std::move(draw)) {}
    std::size_t count() const override { return items_->size(); }
    std::string key(std::size_t index) const override {
        auto k = key_((*items_)[index]);
        if constexpr (std::is_convertible_v<decltype(k), std::string_view>) return std::string(std::string_view(k));
        else return std::to_string(k);
    }
    View draw(std::size_t index, KeptRow& kept) override {
        const Item& item = (*items_)[index];
        if (kept.node && kept.input && *static_cast<const Item*>(kept.input.get()) == item) return View(kept.node);
        kept.input = std::make_shared<const Item>(item);
        return draw_(item);
    }

private:
    std::shared_ptr<const std::vector<Item>> items_;
    KeyF key_;
    DrawF draw_;
};

template <class Item, class KeyF, class DrawF>
View RowsOf(std::vector<Item> items, KeyF key, DrawF draw) {
    return Rows(std::make_shared<ItemRows<Item, KeyF, DrawF>>(std::make_shared<const std::vector<Item>>(std::move(items)),
                                                              std::move(key), std::move(draw)));
}

} // namespace zuno::ui
