#include "core/Messaging/BinlogEvent.hpp"

#include <charconv>

namespace zuno {

std::optional<std::int64_t> BinlogEvent::parseConversationID(std::string_view topic) {
    constexpr std::string_view prefix = "conv:";
    if (!topic.starts_with(prefix)) return std::nullopt;
    std::string_view rest = topic.substr(prefix.size());
    // from_chars takes a minus sign but no plus sign.
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '-') return std::nullopt;
    }
    if (rest.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, 10);
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

} // namespace zuno
