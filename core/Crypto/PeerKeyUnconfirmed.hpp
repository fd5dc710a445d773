#pragma once
#include <cstdint>
#include <exception>

namespace zuno {

// A direct chat's peer has a key kept on this device, and no usable key can be had now (the
// server answered the lookup with nothing or with bytes of the wrong length, or the own identity
// key is gone): nothing is sealed for that chat, and nothing goes out unsealed instead.
class PeerKeyUnconfirmed : public std::exception {
public:
    // What the failed row reads; also the error's description.
    static constexpr const char* text = "无法确认对方的安全密钥，消息未发送";

    PeerKeyUnconfirmed(std::int64_t conversationID, std::int64_t peerUserID)
        : conversationID_(conversationID), peerUserID_(peerUserID) {}

    std::int64_t conversationID() const noexcept { return conversationID_; }
    std::int64_t peerUserID() const noexcept { return peerUserID_; }
    const char* what() const noexcept override { return text; }

private:
    std::int64_t conversationID_;
    std::int64_t peerUserID_;
};

} // namespace zuno
