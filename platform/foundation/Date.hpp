#pragma once
#include <chrono>
#include <cstdint>

namespace zuno {

// A point in time with sub-second precision; wire times are Int64 milliseconds since 1970.
class Date {
public:
    using Clock = std::chrono::system_clock;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}

    static Date now() {
        auto d = std::chrono::duration<double>(Clock::now().time_since_epoch());
        return Date(d.count());
    }
    static constexpr Date fromMilliseconds(std::int64_t ms) { return Date(static_cast<double>(ms) / 1000.0); }

    constexpr double timeIntervalSince1970() const { return seconds_; }
    // Truncated toward zero, as the wire and the database keep it.
    constexpr std::int64_t milliseconds() const { return static_cast<std::int64_t>(seconds_ * 1000.0); }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0;
};

} // namespace zuno
