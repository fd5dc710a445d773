/*
 * Picks by exact, case-sensitive name the toolbar placements that count as leading.
 */
#include "platform/ui/ToolbarItems.hpp"

namespace zuno::ui {

bool isLeadingToolbarPlacement(std::string_view placement) {
    return placement == "cancellationAction" || placement == "topBarLeading" || placement == "navigationBarLeading";
}

} // namespace zuno::ui
