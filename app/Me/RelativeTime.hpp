#pragma once
#include <string>

#include "platform/foundation/Date.hpp"

namespace zuno {

// How long ago (or ahead) a moment is, in the largest whole unit: "30秒钟前", "3分钟前",
// "2小时前", "3天前", "1周前", "2个月前", "1年前"; "后" for a moment to come.
std::string relativeTimeText(Date time, Date now);

} // namespace zuno
