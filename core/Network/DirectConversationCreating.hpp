#pragma once
#include <cstdint>

#include "platform/async/Asio.hpp"

namespace zuno {

// The one server call that starting a direct chat needs.
class DirectConversationCreating {
public:
    virtual ~DirectConversationCreating() = default;
    // The id of the one-to-one conversation with the user; fails rather than make one up.
    virtual Task<std::int64_t> createDirectConversation(std::int64_t peerUserID) = 0;
};

} // namespace zuno
