#pragma once
#include <string>
#include <utility>

#include "platform/ui/Color.hpp"
#include "platform/ui/View.hpp"

namespace zuno {

// A placeholder tile for a picked or pending item that has no picture on screen: a gradient,
// a symbol and a short caption, chosen by a kind text.
struct LocalPhotoPreview {
    std::string kind;

    std::pair<ui::Color, ui::Color> colors() const;
    std::string icon() const;
    std::string title() const;
    ui::View body() const;
};

} // namespace zuno
