/*
 * Turns the gap between a message's time and now into the short label of a conversation row, and
 * answers day comparisons for the list. Clock fields come from a calendar function the caller may
 * replace. Dates are then compared as plain day numbers, so month and year ends need no special
 * case.
 */
#include "app/Conversation/List/ConversationTimeLabel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zuno {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
long daysFromCivil(int y, int m, int d) {
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // last. For 1970-01-01 this gives year 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
    // 135080 - 719468 is 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long dayNumber(const CalendarFields& f) { return daysFromCivil(f.year, f.month, f.day); }

} // namespace

CalendarFields deviceCalendarFields(Date at) {
    // A cast alone cuts toward zero, so floor is needed to put a time of -0.5 in second -1.
    const std::time_t t = static_cast<std::time_t>(std::floor(at.timeIntervalSince1970()));
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

long calendarDay(Date at, const LocalCalendar& calendar) { return dayNumber(calendar(at)); }

std::int64_t conversationTimeLabelStep(Date at, Date now, long today) {
    const double elapsed = std::max(0.0, now.timeIntervalSince(at));
    // Minutes in the first hour (0 to 59), else the day, which lies far above them.
    if (elapsed < 3600) return static_cast<std::int64_t>(elapsed / 60);
    return 3600 + static_cast<std::int64_t>(today);
}

bool isSameCalendarDay(Date a, Date b, const LocalCalendar& calendar) {
    return dayNumber(calendar(a)) == dayNumber(calendar(b));
}

std::string conversationTimeLabel(Date at, Date now, const LocalCalendar& calendar) {
    // No time: a conversation with no message yet.
    if (at.timeIntervalSince1970() <= 0) return {};
    const double elapsed = std::max(0.0, now.timeIntervalSince(at));
    if (elapsed < 60) return "刚刚";
    if (elapsed < 3600) return std::to_string(static_cast<long>(elapsed / 60)) + "分钟前";
    const auto fields = calendar(at);
    const long day = dayNumber(fields);
    const long today = dayNumber(calendar(now));
    char buf[16];
    if (day == today) {
        std::snprintf(buf, sizeof buf, "%02d:%02d", fields.hour, fields.minute);
        return buf;
    }
    if (day == today - 1) return "昨天";
    std::snprintf(buf, sizeof buf, "%d/%d", fields.month, fields.day);
    return buf;
}

} // namespace zuno
