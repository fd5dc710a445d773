#pragma once
#include <cstdint>
#include <optional>

#include "platform/async/Asio.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// Source of the 32-byte symmetric key of each conversation. Implementations are actors: both
// operations run on the provider's own serial executor and callers await them.
class E2EKeyProvider {
public:
    virtual ~E2EKeyProvider() = default;

    // Records whether a conversation is direct (peer user id) or a group (group id).
    // Ids of 0 or less and absent ids change nothing. Never fails.
    virtual Task<void> registerConversation(std::int64_t convID, std::optional<std::int64_t> peerUserID,
                                            std::optional<std::int64_t> groupID) = 0;

    // The conversation's key, or nothing when none can be had (no own key, unknown conversation,
    // peer or group without published key material). Transport and crypto failures throw.
    virtual Task<std::optional<Bytes>> sessionKey(std::int64_t convID) = 0;
};

} // namespace zuno
