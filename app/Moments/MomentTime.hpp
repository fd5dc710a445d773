#pragma once
#include <string>

#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// The time text of a post or comment: "刚刚", "N 分钟前" and "N 小时前" only for earlier times
// of today, "昨天 HH:mm", "M月d日 HH:mm" in the current year (also for a time ahead of now),
// else "yyyy年M月d日".
std::string momentRelativeTime(Date at, Date now, const LocalCalendar& calendar = deviceCalendarFields);

} // namespace zuno
