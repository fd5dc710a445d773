#include "platform/ui/NumberText.hpp"

#include <charconv>

#include "platform/ui/View.hpp"

namespace zuno::ui {

std::string numberText(double v) {
    if (v >= infinity) return "inf";
    char buf[32];
    // The general format at precision 6 is printf's "%g", without its locale and parsing cost.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

} // namespace zuno::ui
