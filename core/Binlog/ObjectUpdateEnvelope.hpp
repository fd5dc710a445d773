#pragma once
#include <cstdint>

#include "core/Binlog/ObjectUpdateBatch.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// One unit of change on one update stream.
// Wire form: uvarint domainID (32-bit), varint streamID, uvarint position, then the batch as a
// length-prefixed byte string. No header of its own: its extent is the bytes that hold it.
struct ObjectUpdateEnvelope {
    std::uint32_t domainID = 0;
    std::int64_t streamID = 0;
    std::uint64_t position = 0;
    ObjectUpdateBatch batch;

    bool operator==(const ObjectUpdateEnvelope&) const = default;
    Bytes encode() const;
    // Exactly one envelope. Throws BinlogError; returns nothing partial.
    static ObjectUpdateEnvelope decode(ByteView bytes);
};

} // namespace zuno
