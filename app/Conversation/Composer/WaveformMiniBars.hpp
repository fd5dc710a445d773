#pragma once
#include <vector>

#include "platform/ui/Views.hpp"

namespace zuno {

// A row of thin capsules, one per level, oldest left.
struct WaveformMiniBars {
    std::vector<double> levels;
    bool active = false;

    ui::View body() const;
};

} // namespace zuno
