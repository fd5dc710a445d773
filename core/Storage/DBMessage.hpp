#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One row of "messages"; decodedText is the plaintext the full-text index holds.
struct DBMessage {
    static constexpr std::string_view tableName = "messages";

    std::int64_t messageId = 0;
    std::int64_t conversationId = 0;
    std::int64_t senderId = 0;
    std::int64_t seq = 0;
    std::int32_t msgType = 0;
    Bytes payload;
    Bytes nonce;
    std::int64_t sentAtMs = 0;
    bool recalled = false;
    std::int64_t editedAtMs = 0;
    std::int64_t parentMessageId = 0;
    std::optional<std::string> decodedText;

    bool operator==(const DBMessage&) const = default;
};

} // namespace zuno
