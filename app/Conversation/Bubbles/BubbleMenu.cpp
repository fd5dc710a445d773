/*
 * Decides which actions a message offers, from its kind, owner, status, text and favourite mark.
 * Items are appended in display order, so moving a line moves the item in the menu. An own,
 * delivered text message that is no favourite gets seven: copy, recall, edit, reply, forward,
 * favourite and delete.
 */
#include "app/Conversation/Bubbles/BubbleMenu.hpp"

namespace zuno {

bool isNoticeKind(MessageKind kind) { return kind == MessageKind::system || kind == MessageKind::screenCaptureNotice; }

std::vector<BubbleMenuItem> bubbleMenuItems(const ChatMessage& m, bool isFavorite) {
    std::vector<BubbleMenuItem> items;
    if (isNoticeKind(m.kind)) return items;
    const bool mine = m.owner == MessageOwner::mine;
    const bool failed = m.status == MessageStatus::failed;
    if (!m.text.empty()) items.push_back({"复制", "doc.on.doc", BubbleAction::copy});
    // Retry depends on the status alone, and a failed own message gets it in place of recall and
    // edit.
    if (failed) items.push_back({"重试", "arrow.clockwise", BubbleAction::retry});
    if (mine && !failed) {
        items.push_back({"撤回", "arrow.uturn.backward", BubbleAction::recall});
        items.push_back({"编辑", "pencil", BubbleAction::edit, false, "EditMessageButton"});
    }
    items.push_back({"回复", "arrowshape.turn.up.left", BubbleAction::reply});
    items.push_back({"转发", "arrowshape.turn.up.forward", BubbleAction::forward});
    // Both variants carry the same action; only title and symbol tell adding from removing.
    items.push_back(isFavorite ? BubbleMenuItem{"取消收藏", "star.slash", BubbleAction::favorite}
                               : BubbleMenuItem{"收藏", "star", BubbleAction::favorite});
    if (m.kind == MessageKind::photo) items.push_back({"制作为表情", "photo.badge.plus", BubbleAction::addSticker});
    if (m.kind == MessageKind::sticker) items.push_back({"添加到表情", "face.smiling", BubbleAction::addSticker});
    items.push_back({"删除本地消息", "trash", BubbleAction::deleteLocal, true});
    return items;
}

} // namespace zuno
