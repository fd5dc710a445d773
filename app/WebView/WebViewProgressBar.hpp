#pragma once

#include "platform/ui/Views.hpp"

namespace zuno {

// A thin page-load strip. The view layer has no layout pass, so the owner hands in the width
// of the region it gives the strip along with the fraction.
struct WebViewProgressBar {
    double progress = 0;
    double regionWidth = 390;

    static constexpr double height = 2;
    // Drawn only strictly between 0 and 1; NaN and out-of-range values draw nothing.
    static bool showsStrip(double progress) { return progress > 0 && progress < 1; }

    ui::View body() const;
};

} // namespace zuno
