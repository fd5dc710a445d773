/*
 * Pins the conversion from double to int64, including the inputs for which a plain cast is
 * undefined behaviour in C++: NaN, the infinities and values beyond the range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/SaturatingCast.hpp"

namespace zuno {
namespace {

TEST(SaturatingInt64, TruncatesTowardZeroAndSaturatesAtTheRange) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int64_t expected;
    };
    // 2^63 is one past the largest int64 and must saturate, while -2^63 is exactly the smallest.
    // Doubles just below 2^63 lie 1024 apart, so the nearest one inside is 2^63 - 1024 =
    // 9223372036854774784. The row for -1.9 tells truncation from rounding down, which would give
    // -2.
    for (const auto& c : {Case{0.0, 0},
                          Case{-0.0, 0},
                          Case{1.9, 1},
                          Case{-1.9, -1},
                          Case{1.7e12, 1'700'000'000'000},
                          Case{std::nan(""), 0},
                          Case{kInf, kMax},
                          Case{-kInf, kMin},
                          Case{9.3e18, kMax},
                          Case{-9.3e18, kMin},
                          Case{9223372036854775808.0, kMax},
                          Case{-9223372036854775808.0, kMin},
                          // The largest doubles inside the range pass through unchanged.
                          Case{std::nextafter(9223372036854775808.0, 0.0), 9223372036854774784},
                          Case{std::nextafter(-9223372036854775808.0, 0.0), -9223372036854774784}}) {
        EXPECT_EQ(saturatingInt64(c.value), c.expected) << c.value;
    }
}

} // namespace
} // namespace zuno
