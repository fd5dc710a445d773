#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// One outgoing message the server has not acknowledged yet, kept so it survives the process.
// `position` orders the outbox (assigned on insert); media bytes live in a private file of the
// user's folder, named by `mediaFile`.
struct DBOutboxMessage {
    std::int64_t position = 0;
    std::string clientRequestID{};
    std::int64_t conversationID = 0;
    std::string kind{};
    std::string status{};
    std::string text{};
    std::int64_t replyToMessageID = 0; // 0: no reply
    std::string mediaFile{};
    std::string mediaMime{};

    bool operator==(const DBOutboxMessage&) const = default;
};

} // namespace zuno
