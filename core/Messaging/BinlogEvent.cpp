/*
 * Reads the conversation id back out of a topic: "conv:42" gives 42, another prefix gives none.
 */
#include "core/Messaging/BinlogEvent.hpp"

#include "platform/foundation/Decimal.hpp"

namespace zuno {

std::optional<std::int64_t> BinlogEvent::parseConversationID(std::string_view topic) {
    constexpr std::string_view prefix = "conv:";
    if (!topic.starts_with(prefix)) return std::nullopt;
    return parseSignedDecimal(topic.substr(prefix.size()));
}

} // namespace zuno
