#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// A document's size: kilobytes (base 1024) with one decimal below 1024 KB, else megabytes, as
// "0.5 KB" or "1.0 MB"; a point as the decimal separator whatever the locale.
std::string formatBytes(std::int64_t byteCount);

// A clip's length as minutes and two-digit seconds ("1:05"); minutes do not roll over into hours.
std::string formatVideoDuration(std::int32_t milliseconds);

// A coordinate as the shortest decimal that reads back as the same value: a point zero for
// whole numbers (39.0) and exponent notation below 0.0001 in magnitude (1e-05).
std::string formatCoordinate(double value);

} // namespace zuno
