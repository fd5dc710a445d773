/*
 * Sorts system notices by searching their text for fixed words and returns what the cards show.
 * The functions keep no state, and the account test comes first in both icon and title, so a text
 * with "账号" and "扫码" counts as an account notice.
 */
#include "app/Conversation/Chat/SystemNoticeRules.hpp"

namespace zuno::systemNotice {

namespace {
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
bool isAccount(std::string_view text) { return has(text, "安全") || has(text, "账号"); }
} // namespace

std::string icon(std::string_view text) {
    if (isAccount(text)) return "lock.shield.fill";
    if (has(text, "好友") || has(text, "加入")) return "person.crop.circle.badge.checkmark";
    if (has(text, "扫码")) return "qrcode.viewfinder";
    return "bell.badge.fill";
}

std::string title(std::string_view text) {
    if (isAccount(text)) return "账号安全提醒";
    if (has(text, "好友")) return "好友通知";
    if (has(text, "扫码")) return "扫码结果";
    return "服务通知";
}

bool showsAction(std::string_view text) { return isAccount(text); }

std::string suggestion() { return "如非本人操作，请进入「我的 - 账号与安全」检查已登录设备、密语和安全设置。"; }

// Compares calendar days, not elapsed hours: a notice from 23:59 reads "较早" two minutes later.
std::string timeText(std::optional<Date> postedAt, Date now, const LocalCalendar& calendar) {
    if (postedAt && isSameCalendarDay(*postedAt, now, calendar)) return "今天";
    return "较早";
}

} // namespace zuno::systemNotice
