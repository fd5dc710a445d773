#pragma once
#include <cstdint>
#include <variant>
#include <vector>

#include "core/Binlog/BitMask.hpp"
#include "core/Binlog/FieldLogOp.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// `delete` is a C++ keyword, hence the trailing underscore.
enum class BlockKind : std::uint8_t { create = 1, update = 2, delete_ = 3 };

// Every block starts with its kind byte, then varint objectID and uvarint typeID.
// decode() takes exactly one block of its kind: another first byte throws
// BinlogError::invalidBlockKind, a short input or trailing bytes BinlogError::unexpectedEOF.

struct CreateBlock {
    std::int64_t objectID = 0;
    std::uint64_t typeID = 0;
    BitMask presentMask;
    Bytes fields;

    bool operator==(const CreateBlock&) const = default;
    Bytes encode() const;
    void encodeTo(Bytes& out) const;
    static CreateBlock decode(ByteView bytes);
};

struct UpdateBlock {
    std::int64_t objectID = 0;
    std::uint64_t typeID = 0;
    BitMask updateMask;
    Bytes fields;
    std::vector<FieldLogOp> logOps;

    bool operator==(const UpdateBlock&) const = default;
    Bytes encode() const;
    void encodeTo(Bytes& out) const;
    static UpdateBlock decode(ByteView bytes);
};

struct DeleteBlock {
    std::int64_t objectID = 0;
    std::uint64_t typeID = 0;

    bool operator==(const DeleteBlock&) const = default;
    Bytes encode() const;
    void encodeTo(Bytes& out) const;
    static DeleteBlock decode(ByteView bytes);
};

// One block of any kind. Inspect with std::get_if / std::visit on `value`.
struct ObjectUpdateBlock {
    std::variant<CreateBlock, UpdateBlock, DeleteBlock> value;

    ObjectUpdateBlock(CreateBlock b) : value(std::move(b)) {}
    ObjectUpdateBlock(UpdateBlock b) : value(std::move(b)) {}
    ObjectUpdateBlock(DeleteBlock b) : value(std::move(b)) {}

    BlockKind kind() const noexcept;
    bool operator==(const ObjectUpdateBlock&) const = default;
    Bytes encode() const;
    void encodeTo(Bytes& out) const;
    static ObjectUpdateBlock decode(ByteView bytes);
};

} // namespace zuno
