#pragma once
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// A hint card shown where a list has nothing to show: a title above a subtitle.
struct EmptyStickerHint {
    std::string title;
    std::string subtitle;

    ui::View body() const;
};

} // namespace zuno
