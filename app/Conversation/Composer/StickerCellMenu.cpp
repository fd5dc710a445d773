/*
 * Builds a sticker cell's menu in display order: the entries that depend on managePersonal come
 * first, and the AI entry, common to both cases, is last. Only deletion is flagged destructive.
 */
#include "app/Conversation/Composer/StickerCellMenu.hpp"

namespace zuno {

std::vector<StickerMenuItem> stickerMenuItems(bool managePersonal) {
    std::vector<StickerMenuItem> items;
    if (managePersonal) {
        items.push_back({"移到最前", "pin", false, StickerMenuAction::moveToFront});
        items.push_back({"删除", "trash", true, StickerMenuAction::deletePersonal});
    } else {
        items.push_back({"添加到我的表情包", "star", false, StickerMenuAction::addToPersonal});
    }
    items.push_back({"AI 改一版", "sparkles", false, StickerMenuAction::reviseWithAI});
    return items;
}

} // namespace zuno
