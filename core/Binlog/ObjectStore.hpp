#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/Binlog/ObjectStoring.hpp"
#include "core/Binlog/TypeRegistry.hpp"

namespace zuno {

// Objects in memory: creates replace, updates merge under the registry's descriptor, deletes
// leave tombstones. No lock: calls on one store are serialised by its users.
class ObjectStore : public ObjectStoring {
public:
    explicit ObjectStore(std::shared_ptr<const TypeRegistry> registry);

    // Stops at the first failing update; the blocks before it stay applied.
    void apply(const ObjectUpdateBatch& batch) override;
    std::optional<StoredObject> get(std::int64_t objectID, std::uint64_t typeID) const override;

    // Marks the object deleted, keeping its fields; an unknown object becomes an empty tombstone.
    void tombstone(std::int64_t objectID, std::uint64_t typeID);
    void remove(std::int64_t objectID, std::uint64_t typeID);

    // "<typeID>:<objectID>" in decimal, e.g. "20:12345" or "20:-1".
    static std::string key(std::int64_t objectID, std::uint64_t typeID);

private:
    void applyCreate(const CreateBlock& block);
    void applyUpdate(const UpdateBlock& block);

    std::shared_ptr<const TypeRegistry> registry_;
    std::unordered_map<std::string, StoredObject> objects_;
};

} // namespace zuno
