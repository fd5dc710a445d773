#pragma once
#include <string>
#include <vector>

#include "app/Conversation/ConversationResourceItem.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// A conversation's pictures and videos, files, or links and places, as the page that opened it
// handed them over; rows are shown, not opened.
struct ConversationResourceScreen {
    std::string title;
    std::vector<ConversationResourceItem> items;

    ui::View body() const;
};

// The icon tile and two lines of a resource row.
ui::View resourceRow(const std::string& icon, const std::string& title, const std::string& subtitle);

} // namespace zuno
