#pragma once
#include <string>

#include "app/Conversation/ConversationSummary.hpp"
#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

class ConversationRowParts;

// One conversation of the messages tab as a floating card: avatar, title with its kind tag,
// preview, time label and indicators (member count, muted bell, unread badge). Not interactive.
struct ConversationRow {
    ConversationSummary conversation;
    // The clock the time label is measured against.
    Date now = Date::now();
    LocalCalendar calendar = deviceCalendarFields;

    std::string formattedTime() const;
    // `kept`: the parts of the row drawn before for the same conversation, taken while they
    // show the same (none: every part drawn anew).
    ui::View body(ConversationRowParts* kept = nullptr) const;
};

} // namespace zuno
