/*
 * Turns changes to values read during a render into host redraws. A ReadScope names the cell being
 * rendered on this thread; while it stands, CellReadHook and ReadTracker::noteRead tie what is
 * read to that cell. A later change goes through markNeedsRender, which flags the cell and marks
 * its host, and postRedrawTurn posts one turn on the main executor that updates the dirty hosts.
 */
#include "platform/ui/RenderCell.hpp"

#include <algorithm>

#include "platform/async/MainExecutor.hpp"
#include "platform/ui/Host.hpp"
#include "platform/ui/KeptViews.hpp"

namespace zuno::ui {

namespace detail {
std::vector<Host*>& mountedHosts() {
    static std::vector<Host*> hosts;
    return hosts;
}
std::uint64_t& redrawEpoch() {
    static std::uint64_t epoch = 1;
    return epoch;
}
} // namespace detail

namespace {

bool& redrawPosted() {
    static bool posted = false;
    return posted;
}

thread_local const std::shared_ptr<RenderCell>* currentCell = nullptr;

// Subscribes the rendering component to every published value it reads.
struct CellReadHook final : PublishedReadHook {
    void onRead(const ChangeSignal& changed) override {
        if (!currentCell || !*currentCell) return;
        auto& cell = **currentCell;
        // A signal with a live subscription is left alone, so reading a value twice does not
        // connect twice.
        for (auto& [signal, sub] : cell.heard)
            if (signal == &changed && sub.active()) return;
        std::erase_if(cell.heard, [&](auto& h) { return h.first == &changed || !h.second.active(); });
        // Held weakly: the subscription sits in the cell's own list and must not keep the cell
        // alive.
        std::weak_ptr<RenderCell> weak = *currentCell;
        cell.heard.emplace_back(&changed, const_cast<ChangeSignal&>(changed).connect([weak] {
            if (auto c = weak.lock()) markNeedsRender(*c);
        }));
    }
};
thread_local CellReadHook readHook;

void postRedrawTurn() {
    if (redrawPosted()) return;
    redrawPosted() = true;
    asio::post(mainExecutor(), [] {
        // Cleared before the updates, so a change made while a host renders can post a further
        // turn.
        redrawPosted() = false;
        auto snapshot = detail::mountedHosts();
        for (auto* h : snapshot) {
            // A host may unmount another while rendering.
            auto& all = detail::mountedHosts();
            if (std::find(all.begin(), all.end(), h) == all.end()) continue;
            if (h->isDirty()) h->update();
        }
    });
}

} // namespace

RenderCell::RenderCell() = default;
RenderCell::~RenderCell() = default;

bool RenderCell::needsRender() const { return dirty || epoch != detail::redrawEpoch(); }

void invalidate() {
    // Cells compare their epoch with this one, so a cell left at 4 needs a render once it reaches
    // 5, without being visited.
    ++detail::redrawEpoch();
    requestRedraw(nullptr);
}

// A null host, or one not mounted, marks all the mounted hosts instead.
void requestRedraw(Host* host) {
    auto& all = detail::mountedHosts();
    if (all.empty()) return;
    if (host && std::find(all.begin(), all.end(), host) != all.end()) {
        host->markDirty();
    } else {
        for (auto* h : all) h->markDirty();
    }
    postRedrawTurn();
}

void markNeedsRender(RenderCell& cell) {
    cell.dirty = true;
    requestRedraw(cell.host);
}

// Scopes nest and must end in reverse order, as each restores the cell it replaced. A null cell
// turns tracking off inside the scope. The pointer is kept as given, so the caller's shared_ptr
// must outlive it.
ReadScope::ReadScope(const std::shared_ptr<RenderCell>* cell) : saved_(currentCell) {
    currentCell = cell;
    publishedReadHook() = cell ? &readHook : nullptr;
}

ReadScope::~ReadScope() {
    currentCell = saved_;
    publishedReadHook() = saved_ ? &readHook : nullptr;
}

const std::shared_ptr<RenderCell>* ReadScope::current() { return currentCell; }

void ReadTracker::noteRead() {
    if (!currentCell || !*currentCell) return;
    const RenderCell* cell = currentCell->get();
    for (auto& r : readers_)
        if (r.raw == cell) {
            // The same address may be a new cell of a new component.
            if (r.cell.expired()) r.cell = *currentCell;
            return;
        }
    readers_.push_back(Reader{cell, *currentCell});
}

void ReadTracker::changed() {
    // Readers may mark others while this runs; work on the list as it is now.
    auto readers = readers_;
    std::erase_if(readers_, [](const Reader& r) { return r.cell.expired(); });
    for (auto& r : readers)
        if (auto c = r.cell.lock()) markNeedsRender(*c);
}

} // namespace zuno::ui
