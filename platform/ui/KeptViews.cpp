#include "platform/ui/KeptViews.hpp"

#include <functional>

#include "platform/ui/RenderCell.hpp"

namespace zuno::ui {

namespace {
thread_local RenderCell* drawing = nullptr;
constexpr std::size_t kAhead = 4;
} // namespace

KeptViews::Drawing::Drawing(RenderCell& cell) : saved_(drawing) { drawing = &cell; }
KeptViews::Drawing::~Drawing() { drawing = saved_; }

KeptViews* KeptViews::current() {
    // Only the body being drawn keeps views: a presentation's content or a configure call
    // under the same component draws them each time.
    const auto* cell = ReadScope::current();
    if (!drawing || !cell || cell->get() != drawing) return nullptr;
    auto& kept = drawing->kept;
    if (!kept) {
        kept = std::make_unique<KeptViews>();
        kept->beginRun();
    }
    return kept.get();
}

std::size_t KeptViews::Hash::operator()(const KeyView& k) const noexcept {
    return std::hash<std::string_view>{}(k.key) ^ (k.site * 0x9e3779b97f4a7c15ULL);
}

KeptViews::Entry* KeptViews::take(std::size_t site, std::string_view key) {
    if (cursor_ < before_.size()) {
        Entry& e = before_[cursor_];
        if (e.node && e.site == site && e.key == key) {
            ++cursor_;
            // A long list's entries and the nodes they hold are cold by the time the run
            // reaches them: ask for the ones a few rows ahead while this row is drawn.
            if (cursor_ + kAhead < before_.size()) {
                const Entry& ahead = before_[cursor_ + kAhead];
                __builtin_prefetch(ahead.node.get(), 1);
                __builtin_prefetch(ahead.input.get());
            }
            return &e;
        }
    }
    if (!indexed_) {
        indexed_ = true;
        index_.reserve(before_.size());
        for (std::size_t i = 0; i < before_.size(); ++i) index_.try_emplace(KeyView{before_[i].site, before_[i].key}, i);
    }
    auto it = index_.find(KeyView{site, key});
    if (it == index_.end()) return nullptr;
    Entry& e = before_[it->second];
    if (!e.node) return nullptr;  // spent already: a key drawn twice
    // The order of the run before holds again from here.
    cursor_ = it->second + 1;
    return &e;
}

void KeptViews::beginRun() {
    if (running_) endRun();
    running_ = true;
    cursor_ = 0;
    next_.clear();
    next_.reserve(before_.size());
}

void KeptViews::endRun() {
    // The index points into `before_`, whose keys go with it.
    index_.clear();
    indexed_ = false;
    before_.swap(next_);
    next_.clear();
    running_ = false;
    drawAnew_ = false;
}

} // namespace zuno::ui
