/*
 * Words the distance between two moments by scanning a table of units from largest to smallest.
 */
#include "app/Me/RelativeTime.hpp"

#include <cmath>

namespace zuno {

std::string relativeTimeText(Date time, Date now) {
    const double delta = time.timeIntervalSince(now);
    const double magnitude = std::fabs(delta);
    struct Unit {
        double seconds;
        const char* name;
    };
    static constexpr Unit units[] = {{365 * 86400.0, "年"}, {30 * 86400.0, "个月"}, {7 * 86400.0, "周"},
                                     {86400.0, "天"},       {3600.0, "小时"},      {60.0, "分钟"}};
    std::string amount = std::to_string(static_cast<long long>(magnitude)) + "秒钟";
    // The first unit that fits wins, so the table must stay in descending order. Ten days miss the
    // month, reach the week and truncate to "1周"; under a minute the seconds text stands.
    for (const auto& u : units) {
        if (magnitude >= u.seconds) {
            amount = std::to_string(static_cast<long long>(magnitude / u.seconds)) + u.name;
            break;
        }
    }
    return amount + (delta < 0 ? "前" : "后");
}

} // namespace zuno
