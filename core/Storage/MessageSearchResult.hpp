#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// One message hit: full-text hits carry a "<b>"/"</b>" marked fragment, scan hits the whole text.
struct MessageSearchResult {
    std::int64_t messageId = 0;
    std::int64_t conversationId = 0;
    std::string snippet;

    bool operator==(const MessageSearchResult&) const = default;
};

} // namespace zuno
