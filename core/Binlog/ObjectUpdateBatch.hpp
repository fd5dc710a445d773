#pragma once
#include <vector>

#include "core/Binlog/ObjectUpdateBlock.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The blocks of one object update, in the order they are applied.
// Wire form: uvarint count, then each block as a length-prefixed byte string.
struct ObjectUpdateBatch {
    std::vector<ObjectUpdateBlock> blocks;

    bool operator==(const ObjectUpdateBatch&) const = default;
    Bytes encode() const;
    void encodeTo(Bytes& out) const;
    // Exactly one batch; the first malformed block fails the whole batch.
    static ObjectUpdateBatch decode(ByteView bytes);
};

} // namespace zuno
