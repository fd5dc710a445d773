#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Date.hpp"

namespace zuno {

// A point in time as the device's calendar shows it.
struct CalendarFields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0;
    bool operator==(const CalendarFields&) const = default;
};
using LocalCalendar = std::function<CalendarFields(Date)>;

// The device's calendar and time zone.
CalendarFields deviceCalendarFields(Date at);

// The time label of a conversation row: "刚刚" under a minute, whole minutes and "分钟前"
// under an hour, "HH:mm" later today, "昨天", else "M/d". The minute steps come first, so a
// message 40 minutes old from before midnight reads as minutes. A time in the future is "刚刚".
// A time at or before 1970 is no time (a conversation with no message yet): no label, "".
std::string conversationTimeLabel(Date at, Date now, const LocalCalendar& calendar = deviceCalendarFields);

// The day of `at` on the calendar, as a day number.
long calendarDay(Date at, const LocalCalendar& calendar = deviceCalendarFields);

// What the label of `at` reads at `now` depends on, `today` being `now`'s calendar day: the
// label is the same at any two nows where this is. It steps once a minute in the first hour,
// then once a day, so a list can tell which rows need drawing anew without their labels.
std::int64_t conversationTimeLabelStep(Date at, Date now, long today);

// Whether two points in time fall on the same calendar day.
bool isSameCalendarDay(Date a, Date b, const LocalCalendar& calendar = deviceCalendarFields);

} // namespace zuno
