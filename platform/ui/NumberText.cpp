#include "platform/ui/NumberText.hpp"

#include <charconv>
#include <cmath>

#include "platform/ui/View.hpp"

namespace zuno::ui {

std::string numberText(double v) {
    if (v >= infinity) return "inf";
    char buf[32];
    // Whole numbers (lengths, counts) are nearly all there is: "%g" writes them as integers.
    if (v > -1e6 && v < 1e6 && v == static_cast<double>(static_cast<int>(v)) && !(v == 0 && std::signbit(v))) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int>(v));
        return std::string(buf, r.ptr);
    }
    // The general format at precision 6 is printf's "%g", without its locale and parsing cost.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

} // namespace zuno::ui
