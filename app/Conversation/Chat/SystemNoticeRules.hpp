#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "app/Conversation/List/ConversationTimeLabel.hpp"

namespace zuno {

// How a system notice is presented, decided by words in its text; the first rule that holds wins.
namespace systemNotice {

// "lock.shield.fill" for account and security, a person for friends and joins, a QR frame for
// scans, else a bell.
std::string icon(std::string_view text);
// "账号安全提醒", "好友通知", "扫码结果" or "服务通知" (joins are not a rule of their own here).
std::string title(std::string_view text);
// Only account and security notices open a detail.
bool showsAction(std::string_view text);
std::string suggestion();
// "今天" for a notice posted today, "较早" for an older one or one whose time is unknown.
std::string timeText(std::optional<Date> postedAt, Date now, const LocalCalendar& calendar = deviceCalendarFields);

} // namespace systemNotice
} // namespace zuno
