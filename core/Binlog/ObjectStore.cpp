/*
 * Holds objects in a hash map whose string key joins type and object id, so equal object ids of
 * different types don't collide. A batch is walked in order and each block is sent to the step for
 * its kind, so a later block sees what earlier ones stored. Updates need the registry to learn a
 * type's field layout before they can merge.
 */
#include "core/Binlog/ObjectStore.hpp"

#include <utility>

#include "core/Binlog/FieldPayloadCodec.hpp"

namespace zuno {

ObjectStore::ObjectStore(std::shared_ptr<const TypeRegistry> registry) : registry_(std::move(registry)) {}

std::string ObjectStore::key(std::int64_t objectID, std::uint64_t typeID) {
    return std::to_string(typeID) + ":" + std::to_string(objectID);
}

void ObjectStore::apply(const ObjectUpdateBatch& batch) {
    for (const auto& block : batch.blocks) {
        if (const auto* c = std::get_if<CreateBlock>(&block.value)) {
            applyCreate(*c);
        } else if (const auto* u = std::get_if<UpdateBlock>(&block.value)) {
            applyUpdate(*u);
        } else if (const auto* d = std::get_if<DeleteBlock>(&block.value)) {
            tombstone(d->objectID, d->typeID);
        }
    }
}

std::optional<StoredObject> ObjectStore::get(std::int64_t objectID, std::uint64_t typeID) const {
    const auto it = objects_.find(key(objectID, typeID));
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

void ObjectStore::applyCreate(const CreateBlock& block) {
    // Assignment overwrites a previous entry whole, tombstone included, so nothing of the old
    // fields or mask survives a create.
    objects_[key(block.objectID, block.typeID)] =
        StoredObject{block.objectID, block.typeID, block.fields, block.presentMask, false};
}

void ObjectStore::applyUpdate(const UpdateBlock& block) {
    const std::string k = key(block.objectID, block.typeID);
    StoredObject object;
    if (const auto it = objects_.find(k); it != objects_.end()) {
        // The merge works on a copy; the map changes at the last line.
        object = it->second;
    } else {
        // An update for an unknown object starts from an empty one and so acts as a create.
        object = StoredObject{block.objectID, block.typeID, {}, BitMask{}, false};
    }
    // With no field bytes the stored payload and mask stay as they are, whatever the update mask
    // says; the update still clears a tombstone.
    if (!block.fields.empty()) {
        if (const auto descriptor = registry_ ? registry_->descriptor(block.typeID) : std::nullopt) {
            // Throws before anything is stored, so a failed merge leaves the entry as it was.
            auto merged = FieldPayloadCodec::merge(object.fields, object.presentMask, block.fields, block.updateMask,
                                                   *descriptor);
            object.fields = std::move(merged.payload);
            object.presentMask = std::move(merged.presentMask);
        } else {
            // Without a registry or descriptor the layout is unknown and a merge impossible, so
            // the update's bytes and mask replace the old ones together.
            object.fields = block.fields;
            object.presentMask = block.updateMask;
        }
    }
    object.deleted = false;
    objects_[k] = std::move(object);
}

void ObjectStore::tombstone(std::int64_t objectID, std::uint64_t typeID) {
    // try_emplace leaves an existing entry untouched, which is what preserves its fields; the flag
    // is then set on old and new entries alike.
    auto [it, inserted] = objects_.try_emplace(key(objectID, typeID), StoredObject{objectID, typeID, {}, BitMask{}, false});
    it->second.deleted = true;
}

// Erases the entry itself, so get() then finds none instead of a tombstone. An unknown key is a
// no-op.
void ObjectStore::remove(std::int64_t objectID, std::uint64_t typeID) { objects_.erase(key(objectID, typeID)); }

} // namespace zuno
