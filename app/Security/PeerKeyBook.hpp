#pragma once
#include <cstdint>
#include <optional>

#include "core/Storage/DBPeerKey.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

class LocalDatabase;

// The peers' identity keys as this device first used them, kept in the user's local.db: a key
// the server hands out later is compared with the kept one, so a change is never taken silently.
struct PeerKeyBook {
    PeerKeyBook() = delete;

    enum class Verdict { firstUse, same, changed };

    // How a key fetched now stands to the kept one.
    static Verdict judge(const std::optional<DBPeerKey>& kept, ByteView fetched);
    // Judges the fetched key for the direct chat and keeps it: a first one with its time, a
    // changed one in place of the old with the time of the change and, in the same write, a key
    // notice for the chat. The chat is kept as sealed for this peer. Throws the database's errors.
    static Verdict remember(LocalDatabase& database, std::int64_t conversationID, std::int64_t peerUserID, ByteView fetched,
                            std::int64_t nowMs);
};

} // namespace zuno
