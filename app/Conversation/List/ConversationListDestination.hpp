#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace zuno {

// A page on the messages tab's navigation stack: a conversation by id, or the mini-program home
// the pull shelf links to (with the app id of a mini route when a route opened it, so the route
// goes with that one page and no later visit).
struct ConversationListDestination {
    std::int64_t conversationID = 0;
    bool miniDiscovery = false;
    std::optional<std::string> miniRouteAppID;

    static ConversationListDestination chat(std::int64_t id) { return {id, false, std::nullopt}; }
    static ConversationListDestination miniPrograms(std::optional<std::string> routeAppID = std::nullopt) {
        return {0, true, std::move(routeAppID)};
    }
    bool operator==(const ConversationListDestination&) const = default;
};

} // namespace zuno
