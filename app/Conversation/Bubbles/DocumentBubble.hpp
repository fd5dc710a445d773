#pragma once
#include <string>

#include "app/Conversation/ChatMessage.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// A document message as one row: the document symbol, the file name and its size when known.
struct DocumentBubble {
    ChatMessage message;

    ui::View body() const;
};

// The fixed-size card shown where media are missing or cannot be shown.
struct UnavailableMediaThumbnail {
    std::string title;
    std::string subtitle;
    std::string icon;

    static constexpr double width = 190;
    static constexpr double height = 126;

    ui::View body() const;
};

} // namespace zuno
