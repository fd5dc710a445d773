/*
 * Tries libnotify when it was built in and a display variable is set, and falls back to one
 * escaped log line on any failure along the way, so a false result means the text went to the log.
 */
#include "platform/notify/NotificationPresenter.hpp"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/Log.hpp"

#ifdef ZUNO_HAVE_LIBNOTIFY
#include <libnotify/notify.h>
#endif

namespace zuno::notificationPresenter {

namespace {

bool hasDesktopSession() {
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* v = std::getenv(var); v && *v) return true;
    return false;
}

#ifdef ZUNO_HAVE_LIBNOTIFY
bool showDesktop(const std::string& title, const std::string& body) {
    // notify_init runs once per process and its result is kept: after a failure, later calls go
    // straight to the log.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = notify_init("Zunora"); });
    if (!ready) return false;
    NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    if (!n) return false;
    const bool shown = notify_notification_show(n, nullptr);
    g_object_unref(G_OBJECT(n));
    return shown;
}
#endif

} // namespace

bool present(const std::string& title, const std::string& body) {
#ifdef ZUNO_HAVE_LIBNOTIFY
    if (hasDesktopSession() && showDesktop(title, body)) return true;
#else
    (void)hasDesktopSession;
#endif
    logLine("[notification] " + escapeForLog(title) + ": " + escapeForLog(body));
    return false;
}

} // namespace zuno::notificationPresenter
