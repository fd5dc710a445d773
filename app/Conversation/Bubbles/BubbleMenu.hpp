#pragma once
#include <string>
#include <vector>

#include "app/Conversation/ChatMessage.hpp"

namespace zuno {

// What an item of a bubble's context menu does.
enum class BubbleAction { copy, retry, recall, edit, reply, forward, favorite, addSticker, deleteLocal };

struct BubbleMenuItem {
    std::string title;
    std::string symbol;
    BubbleAction action = BubbleAction::reply;
    bool destructive = false;
    std::string accessibilityID{};

    bool operator==(const BubbleMenuItem&) const = default;
};

// The context menu of a message's bubble, in order; notices have none. Recall and edit are
// offered for every own message that did not fail; the store refuses what is too late.
std::vector<BubbleMenuItem> bubbleMenuItems(const ChatMessage& message, bool isFavorite);

// Notices draw as one centred caption line without a bubble, menu or swipe.
bool isNoticeKind(MessageKind kind);

} // namespace zuno
