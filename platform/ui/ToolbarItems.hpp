#pragma once
#include <string_view>
#include <vector>

#include "platform/ui/Node.hpp"

namespace zuno::ui {

// The toolbar items of a navigation level as its bar shows them: those placed at the start
// (cancellation, leading) and those at the end (confirmation, primary, trailing, anything else).
struct ToolbarItems {
    std::vector<const Node*> leading, trailing;
    bool empty() const { return leading.empty() && trailing.empty(); }
};

bool isLeadingToolbarPlacement(std::string_view placement);

// Collects the items from the views near the level's top, as the title is found: `shown`
// gives the node a component shows (the page may ask for what it showed before a redraw).
// A navigation stack inside the level keeps its own items; the rows of a lazy list, drawn
// only near the viewport, hold none.
template <class ShownF>
void collectToolbarItems(const Node& level, ShownF shown, ToolbarItems& out, int depth = 0) {
    if (depth > 6 || level.lazyRow) return;
    const Node& n = shown(level);
    if (!n.visible) return;
    for (auto& m : n.mods)
        if (m.kind == ModKind::toolbarItem && m.view && m.view->visible && m.view->kind != Kind::empty)
            (isLeadingToolbarPlacement(m.argv("placement")) ? out.leading : out.trailing).push_back(&shown(*m.view));
    if (n.kind == Kind::navigationStack) return;
    for (auto& c : n.children) collectToolbarItems(*c, shown, out, depth + 1);
}

} // namespace zuno::ui
