/*
 * Words the age of a post or comment and wraps it in a label that words it anew as time passes.
 * The label stores the time itself and calls momentRelativeTime with the clock's current value, so
 * no finished text is kept.
 */
#include "app/Moments/MomentTime.hpp"

#include <cmath>
#include <cstdio>

#include "app/Components/TickingTimeLabel.hpp"

namespace zuno {

std::string momentRelativeTime(Date at, Date now, const LocalCalendar& calendar) {
    const double elapsed = now.timeIntervalSince(at);
    // Age alone is not enough: at 00:10 a post from 23:55 is 15 minutes old but reads "昨天 23:55".
    // A time ahead of now has a negative age and falls through to the dated forms.
    if (elapsed >= 0 && isSameCalendarDay(at, now, calendar)) {
        if (elapsed < 60) return "刚刚";
        // The cast drops the remainder: 119 seconds give 1 minute, 3599 give 59.
        if (elapsed < 3600) return std::to_string(static_cast<long>(elapsed / 60)) + " 分钟前";
        return std::to_string(static_cast<long>(elapsed / 3600)) + " 小时前";
    }
    const auto fields = calendar(at);
    // The last second of yesterday: today's start lies hours, minutes and seconds before now.
    const auto today = calendar(now);
    // The seconds come from the clock with their fraction, so the step back lands on a whole
    // second.
    const double intoMinute = std::fmod(now.timeIntervalSince1970(), 60.0);
    // At 09:30:15 this goes back 34215 seconds to midnight and one more, to 23:59:59.
    const Date lastOfYesterday = now.addingTimeInterval(-(today.hour * 3600.0 + today.minute * 60.0 + intoMinute) - 1);
    char buf[48];
    if (isSameCalendarDay(at, lastOfYesterday, calendar)) {
        std::snprintf(buf, sizeof buf, "昨天 %02d:%02d", fields.hour, fields.minute);
        return buf;
    }
    if (fields.year == today.year) {
        std::snprintf(buf, sizeof buf, "%d月%d日 %02d:%02d", fields.month, fields.day, fields.hour, fields.minute);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%d年%d月%d日", fields.year, fields.month, fields.day);
    return buf;
}

ui::View MomentTimeReading::label(Date at, ui::Font font, ui::Color color, std::string accessibilityID,
                                  std::function<std::string(std::string)> text) const {
    return TickingTimeLabel::make({.time = at,
                                   .text = [text = std::move(text)](Date at, Date now) {
                                       auto words = momentRelativeTime(at, now);
                                       // An empty `text` function leaves the words as they are.
                                       return text ? text(std::move(words)) : words;
                                   },
                                   .now = now,
                                   .ticks = ticks,
                                   .font = std::move(font),
                                   .color = std::move(color),
                                   .accessibilityID = std::move(accessibilityID)});
}

} // namespace zuno
