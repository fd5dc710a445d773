/*
 * Turns file sizes, clip lengths and coordinates into text. Values with a fraction go through
 * std::to_chars, which ignores the locale and writes no terminating zero, so each string is built
 * up to the returned end pointer.
 */
#include "app/Conversation/Bubbles/MediaFormats.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zuno {

namespace {

std::string fixedOneDecimal(double v) {
    char buf[64];
    // The buffer is ample for formatBytes(): a 64-bit byte count divided by 1024 has at most 16
    // digits before the point.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

} // namespace

std::string formatBytes(std::int64_t byteCount) {
    double kilobytes = static_cast<double>(byteCount) / 1024.0;
    if (kilobytes < 1024.0) return fixedOneDecimal(kilobytes) + " KB";
    // 1572864 bytes are 1536 KB, which is past the limit and gives "1.5 MB".
    return fixedOneDecimal(kilobytes / 1024.0) + " MB";
}

std::string formatVideoDuration(std::int32_t milliseconds) {
    // Parts of a second are dropped, not rounded: 65999 ms gives 65 s, then 1 minute and a rest of
    // 5, "1:05".
    std::int32_t seconds = milliseconds / 1000;
    std::int32_t minutes = seconds / 60;
    std::int32_t rest = seconds - minutes * 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", minutes, rest);
    return buf;
}

std::string formatCoordinate(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    // The sign is set aside for the range test only. Zero is exempt from the lower limit and so
    // comes out as "0.0", without an exponent.
    double magnitude = std::fabs(value);
    // Very small and very large magnitudes read better with an exponent.
    if ((magnitude != 0 && magnitude < 1e-4) || magnitude >= 9007199254740992.0) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        // Shortest form gives "1e-05" already; make the exponent at least two digits.
        auto e = s.find('e');
        if (e != std::string::npos && e + 2 < s.size() + 1) {
            std::string mantissa = s.substr(0, e);
            std::string exponent = s.substr(e + 1);
            char sign = exponent[0] == '-' ? '-' : '+';
            std::string digits = exponent.substr(exponent[0] == '-' || exponent[0] == '+' ? 1 : 0);
            if (digits.size() < 2) digits = "0" + digits;
            s = mantissa + "e" + sign + digits;
        }
        return s;
    }
    // With no precision given, to_chars writes the fewest digits that identify the value: 31.2304
    // stays as it is, while 39 comes without a point and gets its ".0" below.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

} // namespace zuno
