#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Views.hpp"

namespace zuno {

// Tags in a grid of five equal columns, filled row by row; a tap reports the tag's text.
struct FlexibleTagRow {
    std::vector<std::string> items;
    std::function<void(const std::string&)> action;

    ui::View body() const;
};

} // namespace zuno
