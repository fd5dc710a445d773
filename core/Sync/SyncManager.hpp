#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Network/PendingRequestStore.hpp"
#include "core/Storage/LocalDB.hpp"
#include "core/Sync/SyncEvent.hpp"

namespace zuno {

// Applies the older stack's sync events to its in-memory store and keeps its offline queue.
// Replays are harmless: a message is indexed once, and a burned message never again.
// Not thread-safe: one caller at a time.
class SyncManager {
public:
    explicit SyncManager(std::shared_ptr<LocalDB> db,
                         std::shared_ptr<PendingRequestStore> pending = std::make_shared<PendingRequestStore>());

    void apply(const SyncEvent& event);

    // Queues with attempt 0, replacing a request queued under the same id.
    void enqueueOffline(std::string route, Bytes payload, std::string clientRequestID);
    std::optional<PendingRequest> retry(const std::string& clientRequestID);
    std::vector<PendingRequest> pendingRequests() const;

    std::set<std::int64_t> replayedMessageIDs;
    std::set<std::int64_t> burnedMessageIDs;
    bool isPausedForSchema = false;
    std::vector<std::string> fetchedSchemaHashes;

private:
    const std::shared_ptr<LocalDB> db_;
    const std::shared_ptr<PendingRequestStore> pending_;
};

} // namespace zuno
