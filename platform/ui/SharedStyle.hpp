#pragma once
#include <cstdint>

#include "platform/ui/Color.hpp"
#include "platform/ui/TagBuffer.hpp"

namespace zuno::ui {

// The styles an element's modifiers work out to, written as they go into its opening tag and
// kept with what they were worked out from, so the next element with the same modifiers (the
// rows of a list) takes them as they are.
struct SharedStyle {
    std::uint64_t hash = 0;
    ColorScheme scheme = ColorScheme::light;  // its colours' values are this scheme's
    TagBuffer key;       // the styles its kind set first, then each modifier's kind, arguments and colours
    TagBuffer wrappers;  // the wrapper layers' opening tags, outermost first
    TagBuffer classes;   // the element's own classes from modifiers, each after a space
    TagBuffer style;     // its style value
    std::size_t wrapperCount = 0;
};

} // namespace zuno::ui
