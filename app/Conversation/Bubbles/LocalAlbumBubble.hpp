#pragma once
#include <vector>

#include "app/Conversation/Bubbles/PictureCache.hpp"
#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// An album sent from this device: up to four tiles in two columns and a badge counting all
// of its photos. It fetches nothing.
struct LocalAlbumBubble {
    ChatMessage message;

    static constexpr double tile = 74;
    static constexpr double gap = 3;
    static constexpr double side = 2 * tile + gap;

    // The album entries that decode, in order.
    std::vector<Picture> images() const;
    // Every entry counts, also those past the fourth and those that do not decode.
    std::size_t photoCount() const;

    ui::View body() const;
};

} // namespace zuno
