#pragma once
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/Binlog/BinlogSchema.hpp"
#include "core/Binlog/ObjectStoring.hpp"
#include "core/Binlog/ObjectUpdateEnvelope.hpp"
#include "core/Binlog/TypeRegistry.hpp"
#include "core/Sync/IntakeGroupLimits.hpp"
#include "core/Sync/ObjectUpdatePipelineError.hpp"
#include "core/Sync/SyncStateStoring.hpp"

namespace zuno {

// The only gate between object-update envelopes and the object store: an envelope is accepted
// only at exactly one past its stream's position, so the store sees every stream's batches
// once and in order. Holds no lock and no state of its own; its one caller (the client's
// intake) serialises apply and load.
class ObjectUpdatePipeline {
public:
    ObjectUpdatePipeline(std::shared_ptr<TypeRegistry> registry, std::shared_ptr<ObjectStoring> objectStore,
                         std::shared_ptr<SyncStateStoring> syncStateStore, IntakeGroupLimits groupLimits = {})
        : registry_(std::move(registry)),
          objectStore_(std::move(objectStore)),
          syncStateStore_(std::move(syncStateStore)),
          groupLimits_(groupLimits) {}

    // Accepts the envelope (batch applied and stream advanced together) or throws an
    // ObjectUpdatePipelineError, or the store's own error with the stream unchanged.
    void apply(const ObjectUpdateEnvelope& envelope);
    // Applies the envelopes in order as apply() does, under one commit of the sync-state store:
    // each lands whole (in its own savepoint, with its position) or not at all, and the group's
    // positions commit with its rows. Returns one outcome per envelope taken, in order: null when
    // it applied, else its error. Stops after an envelope that the caller must repair first (a
    // schema miss or a gap); the ones behind it are not taken. If the commit fails, every
    // envelope taken fails with the commit's error.
    std::vector<std::exception_ptr> applyGroup(std::span<const ObjectUpdateEnvelope> envelopes);
    const IntakeGroupLimits& groupLimits() const { return groupLimits_; }
    // Replaces the registry's schema (shared with the object store).
    void load(const BinlogSchema& schema) { registry_->load(schema); }

    // The position the stream has reached here (0 for a stream never seen).
    std::uint64_t position(std::uint32_t domainID, std::int64_t streamID) const {
        return syncStateStore_->position(domainID, streamID);
    }

    // The descriptor the registry currently holds for a type.
    std::optional<TypeDescriptor> descriptor(std::uint64_t typeID) const { return registry_->descriptor(typeID); }
    // The object as the store holds it (a tombstone included), or none.
    std::optional<StoredObject> object(std::int64_t objectID, std::uint64_t typeID) const {
        return objectStore_->get(objectID, typeID);
    }

private:
    std::shared_ptr<TypeRegistry> registry_;
    std::shared_ptr<ObjectStoring> objectStore_;
    std::shared_ptr<SyncStateStoring> syncStateStore_;
    IntakeGroupLimits groupLimits_;
};

} // namespace zuno
