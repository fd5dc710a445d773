#pragma once
#include "platform/ui/Views.hpp"

namespace zuno {

// The outline of a message bubble: both top corners and one bottom corner rounded with a
// radius of 19; the bottom corner on the sender's side stays square (bottom right for the
// user's own messages, bottom left for other people's). Fill and border use the same outline.
struct BubbleShape {
    static constexpr double cornerRadius = 19;
    bool isMine = false;

    ui::ShapeSpec path() const { return ui::ShapeSpec::corners(cornerRadius, true, true, !isMine, isMine); }
};

} // namespace zuno
