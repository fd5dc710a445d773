#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/Conversation/List/ConversationTimeLabel.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Color.hpp"
#include "platform/ui/State.hpp"
#include "platform/ui/Views.hpp"

namespace zuno {

// The time text of a post or comment: "刚刚", "N 分钟前" and "N 小时前" only for earlier times
// of today, "昨天 HH:mm", "M月d日 HH:mm" in the current year (also for a time ahead of now),
// else "yyyy年M月d日".
std::string momentRelativeTime(Date at, Date now, const LocalCalendar& calendar = deviceCalendarFields);

// How a page reads the times of its posts: the clock, and a count its timer moves on so that
// the shown times are read again ("3分钟前" does not stay "刚刚").
struct MomentTimeReading {
    std::function<Date()> now = [] { return Date::now(); };
    std::shared_ptr<const ui::State<std::uint64_t>> ticks{};

    // A label of `at` read with this clock, drawn again alone at each tick; `text` makes the
    // caption of the time's words.
    ui::View label(Date at, ui::Font font, ui::Color color, std::string accessibilityID = {},
                   std::function<std::string(std::string)> text = {}) const;
};

} // namespace zuno
