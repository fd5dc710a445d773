#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/foundation/Published.hpp"

namespace zuno::ui {

class Host;
class KeptViews;

// Whether a component's body must run again, and which host shows it.
struct RenderCell {
    RenderCell();
    ~RenderCell();
    RenderCell(const RenderCell&) = delete;
    RenderCell& operator=(const RenderCell&) = delete;

    bool dirty = true;
    std::uint64_t epoch = 0;  // the redraw-everything epoch it last rendered in
    Host* host = nullptr;
    // The published values it read while rendering, whose changes it hears.
    std::vector<std::pair<const ChangeSignal*, Subscription>> heard;
    // What its body drew with `Kept`; made by the first body that keeps a view.
    std::unique_ptr<KeptViews> kept;

    bool needsRender() const;
};

// Marks every mounted host dirty and every component for a new body; each host redraws once
// on the main executor, after the changes of the current turn, however many arrived.
void invalidate();
// Asks for a redraw turn of one host (all when null) for components already marked dirty.
void requestRedraw(Host* host);
// Marks the cell dirty and asks its host for a redraw.
void markNeedsRender(RenderCell& cell);

// While it lives, reads of view state and published values are recorded as reads of that
// component's cell, so a change redraws just the components that read it. The host opens one
// around every body, configure and render-time read.
class ReadScope {
public:
    explicit ReadScope(const std::shared_ptr<RenderCell>* cell);
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

    static const std::shared_ptr<RenderCell>* current();

private:
    const std::shared_ptr<RenderCell>* saved_;
};

// Runs `f` with its reads not counted as reads of the component drawing now (for a value the
// component hears of in another way).
template <class F>
decltype(auto) unheard(F&& f) {
    ReadScope none(nullptr);
    return std::forward<F>(f)();
}

// The components that read one value while rendering.
class ReadTracker {
public:
    void noteRead();
    // Marks every reader for a new body and asks their hosts for a redraw.
    void changed();

private:
    struct Reader {
        const RenderCell* raw;
        std::weak_ptr<RenderCell> cell;
    };
    std::vector<Reader> readers_;
};

} // namespace zuno::ui
