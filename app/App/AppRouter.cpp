/*
 * Turns session checks, in-app requests and deep links into the published entry, tab and route.
 * One table backs the tabs' raw values, title keys and titles, and the lookup back from a raw
 * value. Setting a route also selects the messages tab, and the route stays until clearRoute or a
 * newer route replaces it.
 */
#include "app/App/AppRouter.hpp"

#include "platform/foundation/Decimal.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/URL.hpp"

namespace zuno {

namespace {

struct TabInfo {
    AppRouter::Tab tab;
    std::string_view raw, key, title;
};
constexpr TabInfo tabInfo[] = {
    {AppRouter::Tab::messages, "messages", "tab.messages", "消息"},
    {AppRouter::Tab::video, "video", "tab.video", "短视频"},
    {AppRouter::Tab::moments, "moments", "tab.moments", "朋友圈"},
    {AppRouter::Tab::contacts, "contacts", "tab.contacts", "联系人"},
    {AppRouter::Tab::me, "me", "tab.me", "我的"},
};

const TabInfo& infoOf(AppRouter::Tab tab) {
    for (const auto& i : tabInfo)
        if (i.tab == tab) return i;
    // Reached only by a value outside the enumerators, since each of them has a row in the table.
    return tabInfo[0];
}

} // namespace

std::string_view AppRouter::rawValue(Tab tab) { return infoOf(tab).raw; }
std::string_view AppRouter::titleKey(Tab tab) { return infoOf(tab).key; }
std::string_view AppRouter::title(Tab tab) { return infoOf(tab).title; }

std::optional<AppRouter::Tab> AppRouter::tabFromRawValue(std::string_view raw) {
    for (const auto& i : tabInfo)
        if (i.raw == raw) return i.tab;
    return std::nullopt;
}

AppRouter::AppRouter() {
    if (processInfo::hasArgument("-UITestSkipAuth")) entry = Entry::main;
}

void AppRouter::routeAfterSessionCheck(bool authenticated, bool hasLocalSeed, bool identityInitialized) {
    // A signed-out user goes to auth whatever the other flags say. Unlock needs an identity that
    // is already set up while the local seed is missing; with neither, the user goes to main.
    if (!authenticated) entry = Entry::auth;
    else if (!hasLocalSeed && identityInitialized) entry = Entry::unlock;
    else entry = Entry::main;
}

void AppRouter::enterMain() { entry = Entry::main; }

void AppRouter::navigate(Route to) {
    selectedTab = Tab::messages;
    route = std::move(to);
}

void AppRouter::clearRoute() { route = std::nullopt; }

bool AppRouter::handleDeepLink(std::string_view text) {
    auto url = URL::parse(text);
    if (!url || url->scheme != "zunora" || !url->host) return false;
    const auto segments = url->pathSegments();
    const std::string first = segments.empty() ? std::string() : segments.front();
    if (*url->host == "chat") {
        // Segments after the first are ignored, so chat/42/7 opens conversation 42. The id is
        // parsed before any state changes, so a refused link leaves tab and route as they were.
        auto id = parseSignedDecimal(first);
        if (!id) return false;
        selectedTab = Tab::messages;
        route = Route{ChatRoute{*id}};
        return true;
    }
    if (*url->host == "mini") {
        if (segments.empty()) return false;
        selectedTab = Tab::messages;
        route = Route{MiniRoute{first}};
        return true;
    }
    return false;
}

} // namespace zuno
