#pragma once
#include <cstdint>

#include "core/Binlog/BitMask.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One object as a store holds it. `deleted` marks a tombstone that keeps its last fields.
struct StoredObject {
    std::int64_t objectID = 0;
    std::uint64_t typeID = 0;
    Bytes fields;
    BitMask presentMask;
    bool deleted = false;

    bool operator==(const StoredObject&) const = default;
};

} // namespace zuno
