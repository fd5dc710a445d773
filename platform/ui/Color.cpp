#include "platform/ui/Color.hpp"

#include <algorithm>
#include <cstdio>

namespace zuno::ui {

std::string cssColor(const Color& c, ColorScheme scheme) {
    auto r = c.resolved(scheme);
    auto ch = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    char buf[64];
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", ch(r.red), ch(r.green), ch(r.blue), std::clamp(r.alpha, 0.0, 1.0));
    return buf;
}

} // namespace zuno::ui
