/*
 * Turns events into writes on the local store, with two id sets as the memory that makes repeated
 * and late events harmless. Offline requests take a separate path, straight to the pending store.
 */
#include "core/Sync/SyncManager.hpp"

#include "core/Generated/GeneratedTypes.hpp"

namespace zuno {

SyncManager::SyncManager(std::shared_ptr<LocalDB> db, std::shared_ptr<PendingRequestStore> pending)
    : db_(std::move(db)), pending_(std::move(pending)) {}

void SyncManager::apply(const SyncEvent& event) {
    if (const auto* create = std::get_if<SyncEvent::CreateMessage>(&event.value)) {
        // The burned set is checked too because a create can arrive after its burn: burn 7, then
        // create 7, leaves 7 out of the index.
        if (replayedMessageIDs.contains(create->id) || burnedMessageIDs.contains(create->id)) return;
        replayedMessageIDs.insert(create->id);
        db_->fts()->upsert(create->id, create->text);
    } else if (const auto* burn = std::get_if<SyncEvent::BurnMessage>(&event.value)) {
        // The insert reports false for an id already burned, so its tombstones are written once.
        // An id never created is recorded as well.
        if (!burnedMessageIDs.insert(burn->id).second) return;
        db_->objects()->tombstone(burn->id, GeneratedTypes::message().typeID);
        db_->fts()->tombstone(burn->id);
    } else if (const auto* schema = std::get_if<SyncEvent::SchemaChanged>(&event.value)) {
        // Only recorded: this stack fetches no schema.
        isPausedForSchema = true;
        fetchedSchemaHashes.push_back(schema->hash);
        isPausedForSchema = false;
    }
}

void SyncManager::enqueueOffline(std::string route, Bytes payload, std::string clientRequestID) {
    pending_->enqueue(PendingRequest{std::move(clientRequestID), std::move(route), std::move(payload), 0});
}

std::optional<PendingRequest> SyncManager::retry(const std::string& clientRequestID) {
    return pending_->markRetry(clientRequestID);
}

std::vector<PendingRequest> SyncManager::pendingRequests() const { return pending_->all(); }

} // namespace zuno
