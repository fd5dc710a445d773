/*
 * Reorders through move while the drag is under way and clears the shared dragging id on drop.
 */
#include "app/Conversation/Composer/StickerDropDelegate.hpp"

namespace zuno {

void StickerDropDelegate::dropEntered() const {
    auto dragging = draggingID.get();
    // Skipping the cell's own id avoids moving a sticker onto itself.
    if (dragging && *dragging != targetID && move) move(*dragging, targetID);
}

bool StickerDropDelegate::performDrop() const {
    draggingID.set(std::nullopt);
    return true;
}

} // namespace zuno
