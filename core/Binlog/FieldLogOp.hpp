#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

enum class FieldLogOpKind : std::uint8_t {
    set = 1,
    clear = 2,
    increment = 3,
    appendItem = 4,
    removeItem = 5,
    setMapEntry = 6,
};

// None for a byte that is no operation code (0, 7 to 255).
std::optional<FieldLogOpKind> fieldLogOpKindFromRaw(std::uint8_t raw);

// One field log operation of an update block. Carried, never applied: stores change objects
// only through field payloads.
struct FieldLogOp {
    std::uint16_t field = 0;
    FieldLogOpKind op = FieldLogOpKind::set;
    std::int64_t int64 = 0;
    Bytes bytes;
    Bytes mapKey;
    std::int32_t indexPos = 0;

    bool operator==(const FieldLogOp&) const = default;

    // Count, then per operation: LE16 field, op byte, varint int64, bytes, mapKey, LE32 indexPos.
    static Bytes encode(const std::vector<FieldLogOp>& ops);
    static void encodeTo(Bytes& out, const std::vector<FieldLogOp>& ops);
    // Exactly one list; an unknown op code reads as set. Throws BinlogError::unexpectedEOF.
    static std::vector<FieldLogOp> decode(ByteView bytes);
};

} // namespace zuno
