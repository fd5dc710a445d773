#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/Conversation/LocalFlows/PickedChatMedia.hpp"
#include "platform/ui/State.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// One pending item above the composer: its thumbnail with its place in the row, a remove
// button, and a menu that moves it one place either way.
struct PendingMediaTile {
    PickedChatMedia item;
    int index = 0;
    int count = 0;
    std::function<void()> remove;
    std::function<void()> moveLeft;
    std::function<void()> moveRight;

    static constexpr double side = 66;
    static std::string label(int index) { return "待发送图片 " + std::to_string(index + 1); }
    ui::View body() const;
};

// The photos picked for this chat and not sent yet. The chat screen owns the list, the caption
// and the full-size flag; the tray edits the last two in place and asks the owner, by item id,
// for removals, moves and the send.
struct PendingMediaTray {
    std::vector<PickedChatMedia> media;
    ui::Binding<std::string> caption;
    ui::Binding<bool> sendOriginal;
    std::function<void(const std::string&)> remove;
    std::function<void(const std::string&, int)> move;
    std::function<void()> send;

    ui::View body() const;
};

} // namespace zuno
