#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/State.hpp"

namespace zuno {

// The drop handler of one personal sticker cell. The order changes while the drag moves: each
// time the dragged sticker enters another cell it takes that cell's place; the drop only ends
// the drag.
struct StickerDropDelegate {
    std::string targetID;
    ui::Binding<std::optional<std::string>> draggingID;
    std::function<void(const std::string& dragged, const std::string& target)> move;

    void dropEntered() const;
    // Ends the drag; the dropped item's content is not read.
    bool performDrop() const;
};

} // namespace zuno
