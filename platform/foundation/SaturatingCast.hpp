#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace zuno {

// A double as a whole Int64, toward zero. Beyond the Int64 range it saturates instead of
// overflowing the cast (undefined behaviour); NaN gives 0.
inline std::int64_t saturatingInt64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 exactly: the first double the cast cannot hold.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace zuno
