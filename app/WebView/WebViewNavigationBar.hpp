#pragma once
#include <functional>
#include <string>

#include "platform/ui/Views.hpp"

namespace zuno {

// The title bar above a web container: an optional lock, title and subtitle, and a close
// button. It decides nothing; the container says what it shows and what closing does.
struct WebViewNavigationBar {
    std::string title;
    std::string subtitle;
    bool showLock = false;
    std::function<void()> onClose;

    static constexpr const char* closeIdentifier = "WebViewNavigationBarClose";

    ui::View body() const;
};

} // namespace zuno
