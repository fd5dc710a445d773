#pragma once
#include <string>
#include <vector>

namespace zuno {

// What an entry of a sticker cell's context menu does.
enum class StickerMenuAction { moveToFront, deletePersonal, addToPersonal, reviseWithAI };

struct StickerMenuItem {
    std::string text;
    std::string symbol;
    bool destructive = false;
    StickerMenuAction action = StickerMenuAction::moveToFront;
    bool operator==(const StickerMenuItem&) const = default;
};

// The menu of a sticker cell: a personal sticker can be moved to the front or deleted, a pack
// sticker added to the personal list; both can be revised with the AI composer.
std::vector<StickerMenuItem> stickerMenuItems(bool managePersonal);

} // namespace zuno
