#include "platform/ui/Color.hpp"

#include <algorithm>
#include <charconv>

namespace zuno::ui {

std::string cssColor(const Color& c, ColorScheme scheme) {
    // Written by hand: every coloured node of a page goes through here, and a formatted print
    // cost as much as the rest of writing the node.
    auto r = c.resolved(scheme);
    char buf[64] = "rgba(";
    char* at = buf + 5;
    char* const end = buf + sizeof buf;
    for (double v : {r.red, r.green, r.blue}) {
        at = std::to_chars(at, end, static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5)).ptr;
        *at++ = ',';
    }
    // Three places, rounded from the exact value as a fixed-point print rounds it.
    at = std::to_chars(at, end, std::clamp(r.alpha, 0.0, 1.0), std::chars_format::fixed, 3).ptr;
    *at++ = ')';
    return std::string(buf, at);
}

} // namespace zuno::ui
