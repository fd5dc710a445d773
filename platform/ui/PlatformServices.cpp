#include "platform/ui/PlatformServices.hpp"

#include "platform/ui/HtmlEscape.hpp"

namespace zuno::ui {

// Defined with the host, which owns the handler.
void dispatchOpenURL(const std::string& url);

Pasteboard& Pasteboard::general() {
    static Pasteboard p;
    return p;
}

namespace {
int& hapticCount() {
    static int n = 0;
    return n;
}
} // namespace

void Haptics::impact(const std::string&) { ++hapticCount(); }
int Haptics::played() { return hapticCount(); }
void Haptics::reset() { hapticCount() = 0; }

bool openURL(const std::string& url) {
    if (!isAllowedLinkURL(url)) return false;
    dispatchOpenURL(url);
    return true;
}

} // namespace zuno::ui
