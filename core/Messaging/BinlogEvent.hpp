#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Messaging/BinlogFrameType.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Date.hpp"

namespace zuno {

// Something that happened to a message of a conversation, as subscribers receive it.
struct BinlogEvent {
    std::string topic;
    BinlogFrameType frameType = BinlogFrameType::messageSent;
    Bytes payload;
    std::int64_t seq = 0;
    Date serverTime;
    std::optional<std::int64_t> messageID;
    std::optional<std::string> clientMsgID;
    std::optional<std::int64_t> conversationID;

    bool operator==(const BinlogEvent&) const = default;

    // "conv:" followed by the id in decimal.
    static std::string topicFor(std::int64_t conversationID) { return "conv:" + std::to_string(conversationID); }
    // The id of a "conv:<decimal>" topic (optional sign, digits only, within 64 bits); none otherwise.
    static std::optional<std::int64_t> parseConversationID(std::string_view topic);
};

// A pushed message change as the client hands it to the reconciler; the topic carries the conversation.
struct ServerPushFrame {
    std::string topic;
    BinlogFrameType frameType = BinlogFrameType::messageSent;
    Bytes payload;
    std::int64_t seq = 0;
    Date serverTime;
    std::optional<std::int64_t> messageID;
    std::optional<std::string> clientMsgID;

    bool operator==(const ServerPushFrame&) const = default;

    BinlogEvent asBinlogEvent() const {
        return BinlogEvent{topic, frameType, payload, seq, serverTime, messageID, clientMsgID,
                           BinlogEvent::parseConversationID(topic)};
    }
};

} // namespace zuno
