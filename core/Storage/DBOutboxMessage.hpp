#pragma once
#include <cstdint>
#include <string>

namespace zuno {

// One outgoing message the server has not acknowledged yet, kept so it survives the process.
// `position` orders the outbox (assigned on insert); media bytes live in a private file of the
// user's folder, named by `mediaFile`; what else a medium needs to go out again (an album's
// count, a clip's length, a document's name, a place) is kept in `details`.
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
    std::string details{};

    bool operator==(const DBOutboxMessage&) const = default;
};

} // namespace zuno
