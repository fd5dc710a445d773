#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The frame of the pushed moments pages: page colour under the safe areas, inline title, both
// bars shown, swipe-back, and a trailing button only when both its symbol and action are given.
struct MomentChrome {
    std::string title;
    std::optional<std::string> trailingSystemImage{};
    std::function<void()> trailingAction{};

    ui::View wrap(const ui::View& content) const;
    // The same frame around a scrolling column with a bar pinned under it: the page is a column
    // bounded to the window, so a long column scrolls and never pushes the bar out of view.
    ui::View wrapPinned(const ui::View& column, const ui::View& bar) const;

private:
    ui::View framed(ui::View page) const;
};

// The feed's placeholder with nothing to show: a compose button.
ui::View MomentsEmptyState(std::function<void()> compose);
// The feed's placeholder after a failed load: the message and a retry button.
ui::View MomentsErrorState(const std::string& message, std::function<void()> retry);

} // namespace zuno
