#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/ui/View.hpp"

namespace zuno::ui {

class RenderCell;

// The views a component's body drew from an input alone, each under a key. While the body keeps
// drawing one from an equal input, the nodes drawn before are handed out again: the host and the
// page patch skip what they already hold, so a redraw of a long list costs the rows that changed.
class KeptViews {
public:
    struct Entry {
        std::size_t site = 0;
        std::string key;
        std::type_index type = typeid(void);
        std::unique_ptr<ValueBox> input;
        NodePtr node;
    };

    // The table of the body being drawn; null outside a body.
    static KeptViews* current();

    // What the run before drew under that key at that place (`site`), or null. Taking its node
    // and input leaves it spent. Most runs draw in the order of the one before: that order is
    // tried first.
    Entry* take(std::size_t site, std::string_view key);
    // Keeps a view this run drew.
    void keep(Entry entry) { next_.push_back(std::move(entry)); }

    // Around every run of the body: what the run did not take is let go after it.
    void beginRun();
    void endRun();
    // The next run draws everything anew (a new environment, a redraw of everything); what the
    // run before kept only lends its storage.
    void drawAllAnew() noexcept { drawAnew_ = true; }
    bool drawingAnew() const noexcept { return drawAnew_; }

    // While it lives, `current()` is the table of that component's cell.
    class Drawing {
    public:
        explicit Drawing(RenderCell& cell);
        ~Drawing();
        Drawing(const Drawing&) = delete;
        Drawing& operator=(const Drawing&) = delete;

    private:
        RenderCell* saved_;
    };

private:
    struct KeyView {
        std::size_t site;
        std::string_view key;
        bool operator==(const KeyView&) const = default;
    };
    struct Hash {
        std::size_t operator()(const KeyView& k) const noexcept;
    };
    std::vector<Entry> before_, next_;
    std::size_t cursor_ = 0;
    // Where each key of `before_` lies, made the first time a run leaves that order.
    std::unordered_map<KeyView, std::size_t, Hash> index_;
    bool indexed_ = false;
    bool running_ = false;
    bool drawAnew_ = false;
};

// A view drawn by `build` from `input` alone (and what stays for the component's life), kept
// under `key` while the body draws it again from an equal input. `build` applies every modifier
// the view has: the view handed back is shared with the render before and must not be changed.
// The input is kept as a `Stored` made from it (the input's own type by default), so a light
// input of references can be compared with the copy kept from an earlier run.
template <class Stored = void, class Input, class Build>
View Kept(std::string_view key, const Input& input, Build&& build) {
    using T = std::conditional_t<std::is_void_v<Stored>, Input, Stored>;
    KeptViews* table = KeptViews::current();
    if (!table) return build();
    // The type's hash is worked out from its name on every call: once per place is enough.
    static const std::size_t site = typeid(Build).hash_code();
    auto* e = table->take(site, key);
    if (e && e->type == typeid(T)) {
        auto& kept = static_cast<TypedValueBox<T>&>(*e->input);
        if (!table->drawingAnew() && kept.value == input) {
            View v(e->node);
            table->keep(KeptViews::Entry{site, std::string(key), e->type, std::move(e->input), std::move(e->node)});
            return v;
        }
        // Drawn anew: the entry is spent (a key drawn twice must not find it again), and the kept
        // copy takes the new input in the storage it has.
        e->node = NodePtr();
        View v = build();
        if constexpr (std::is_same_v<T, Input>) kept.value = input;
        else kept.value = T(input);
        table->keep(KeptViews::Entry{site, std::string(key), e->type, std::move(e->input), v.node()});
        return v;
    }
    View v = build();
    table->keep(KeptViews::Entry{site, std::string(key), typeid(T), std::make_unique<TypedValueBox<T>>(T(input)), v.node()});
    return v;
}

} // namespace zuno::ui
