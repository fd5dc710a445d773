#pragma once
#include <cstdint>
#include <exception>

namespace zuno {

// A chat that must not go without a key has none now: a direct chat whose peer's key is kept on
// this device (the server answered the lookup with nothing or with bytes of the wrong length, or
// the own identity key is gone), a conversation sealed here before (a group whose key the server
// withholds), or a direct chat whose peer is not known (peer id 0). Nothing is sealed for that
// chat, and nothing goes out unsealed instead.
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
