#pragma once
#include <cstdint>
#include <optional>

namespace zuno {

// What an update, a create or a history row says around the body of a message this device
// already stores: each field it names (a create or a history row names them all), and whether it
// brings a body.
struct NamedMessageFields {
    std::optional<std::int64_t> conversationId;
    std::optional<std::int64_t> senderId;
    std::optional<std::int32_t> msgType;
    std::optional<std::int64_t> seq;
    std::optional<std::int64_t> parentMessageId;
    std::optional<bool> recalled;
    bool body = false;

    bool operator==(const NamedMessageFields&) const = default;
};

} // namespace zuno
