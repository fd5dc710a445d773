#pragma once
#include <cstdint>
#include <optional>

#include "core/Binlog/ObjectUpdateBatch.hpp"
#include "core/Binlog/StoredObject.hpp"

namespace zuno {

// What the object-update pipeline holds: a store that applies a batch and answers look-ups.
class ObjectStoring {
public:
    virtual ~ObjectStoring() = default;

    // Applies the blocks in order; throws the error of the step that failed.
    virtual void apply(const ObjectUpdateBatch& batch) = 0;
    // The object's entry (tombstones included), or none.
    virtual std::optional<StoredObject> get(std::int64_t objectID, std::uint64_t typeID) const = 0;
};

} // namespace zuno
