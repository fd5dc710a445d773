/*
 * Keeps the pasteboard and the haptic record in function-local statics, made on first use and
 * shared by the whole process, and passes an address to dispatchOpenURL only once isAllowedLinkURL
 * accepts it.
 */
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
std::string& lastHaptic() {
    static std::string s;
    return s;
}
} // namespace

void Haptics::impact(const std::string& style) {
    ++hapticCount();
    lastHaptic() = style;
}
void Haptics::notification(const std::string& kind) {
    ++hapticCount();
    lastHaptic() = kind;
}
int Haptics::played() { return hapticCount(); }
std::string Haptics::last() { return lastHaptic(); }
void Haptics::reset() {
    hapticCount() = 0;
    lastHaptic().clear();
}

// True means the address was accepted and dispatched, not that anything opened.
bool openURL(const std::string& url) {
    if (!isAllowedLinkURL(url)) return false;
    dispatchOpenURL(url);
    return true;
}

} // namespace zuno::ui
