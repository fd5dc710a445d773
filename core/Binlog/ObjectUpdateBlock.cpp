/*
 * Converts create, update and delete blocks to and from their wire bytes. Writing starts with a
 * shared head of kind, object id and type id, and each block type appends its own body. Reading
 * checks or dispatches on the kind byte, hands the rest to the matching body reader, and then
 * insists that the input is used up. The body readers serve both the typed decoders and the
 * any-kind decoder, so their read order must stay in step with the encodeTo methods.
 */
#include "core/Binlog/ObjectUpdateBlock.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno {

namespace {

// The shared start of a block. A delete is nothing more than this head, so with one-byte ids it
// takes three bytes.
void writeHead(Bytes& out, BlockKind kind, std::int64_t objectID, std::uint64_t typeID) {
    out.push_back(static_cast<std::uint8_t>(kind));
    BinlogCodec::appendVarint(out, objectID);
    BinlogCodec::appendUVarint(out, typeID);
}

// Consumes the kind byte, leaving the reader at the object id, where the body readers begin.
void expectKind(BinlogReader& reader, BlockKind kind) {
    const std::uint8_t byte = reader.readByte();
    if (byte != static_cast<std::uint8_t>(kind)) throw BinlogError::invalidBlockKind(byte);
}

// Leftover bytes are reported with the same error as a short input.
void expectEnd(const BinlogReader& reader) {
    if (!reader.isAtEnd()) throw BinlogError::unexpectedEOF();
}

// Bodies after the kind byte.
CreateBlock readCreate(BinlogReader& reader) {
    CreateBlock b;
    b.objectID = reader.readVarint();
    b.typeID = reader.readUVarint();
    b.presentMask = BitMask(reader.readBytesView());
    // The view borrows the input buffer, so the bytes are copied into the block, which may outlive
    // it.
    const ByteView fields = reader.readBytesView();
    b.fields.assign(fields.begin(), fields.end());
    return b;
}

UpdateBlock readUpdate(BinlogReader& reader) {
    UpdateBlock b;
    b.objectID = reader.readVarint();
    b.typeID = reader.readUVarint();
    // In an update the mask says which fields this change carries, not which fields the whole
    // object has.
    b.updateMask = BitMask(reader.readBytesView());
    const ByteView fields = reader.readBytesView();
    b.fields.assign(fields.begin(), fields.end());
    // The log operations are the last part of the body, in a length-prefixed string of their own;
    // the prefix is read even when the list is empty.
    b.logOps = FieldLogOp::decode(reader.readBytesView());
    return b;
}

DeleteBlock readDelete(BinlogReader& reader) {
    DeleteBlock b;
    b.objectID = reader.readVarint();
    b.typeID = reader.readUVarint();
    return b;
}

// Wraps encodeTo for the encode() methods; it works for a type with an encodeTo(Bytes&) member.
template <class Block>
Bytes encoded(const Block& block) {
    Bytes out;
    block.encodeTo(out);
    return out;
}

// Exactly one block of `kind`, nothing after it.
template <class Block>
Block decodeOne(ByteView bytes, BlockKind kind, Block (*readBody)(BinlogReader&)) {
    BinlogReader reader(bytes);
    expectKind(reader, kind);
    auto b = readBody(reader);
    expectEnd(reader);
    return b;
}

} // namespace

void CreateBlock::encodeTo(Bytes& out) const {
    writeHead(out, BlockKind::create, objectID, typeID);
    BinlogCodec::appendBytes(out, presentMask.bytes());
    BinlogCodec::appendBytes(out, fields);
}

void UpdateBlock::encodeTo(Bytes& out) const {
    writeHead(out, BlockKind::update, objectID, typeID);
    BinlogCodec::appendBytes(out, updateMask.bytes());
    BinlogCodec::appendBytes(out, fields);
    // Encoded apart first, because appendBytes needs the finished bytes to write their length.
    BinlogCodec::appendBytes(out, FieldLogOp::encode(logOps));
}

void DeleteBlock::encodeTo(Bytes& out) const { writeHead(out, BlockKind::delete_, objectID, typeID); }

Bytes CreateBlock::encode() const { return encoded(*this); }
Bytes UpdateBlock::encode() const { return encoded(*this); }
Bytes DeleteBlock::encode() const { return encoded(*this); }

CreateBlock CreateBlock::decode(ByteView bytes) { return decodeOne(bytes, BlockKind::create, readCreate); }
UpdateBlock UpdateBlock::decode(ByteView bytes) { return decodeOne(bytes, BlockKind::update, readUpdate); }
DeleteBlock DeleteBlock::decode(ByteView bytes) { return decodeOne(bytes, BlockKind::delete_, readDelete); }

BlockKind ObjectUpdateBlock::kind() const noexcept {
    // Relies on the order of the variant's alternatives: index 0 is create, 1 update, 2 delete.
    // Reordering them in the header would mislabel blocks here.
    switch (value.index()) {
    case 0: return BlockKind::create;
    case 1: return BlockKind::update;
    default: return BlockKind::delete_;
    }
}

void ObjectUpdateBlock::encodeTo(Bytes& out) const {
    // The held block writes its own kind byte, so nothing is added around it.
    std::visit([&out](const auto& b) { b.encodeTo(out); }, value);
}

Bytes ObjectUpdateBlock::encode() const { return encoded(*this); }

ObjectUpdateBlock ObjectUpdateBlock::decode(ByteView bytes) {
    BinlogReader reader(bytes);
    const std::uint8_t kind = reader.readByte();
    // The lambda runs at once and returns the block, since ObjectUpdateBlock has no default
    // constructor to declare it first and fill it in later.
    ObjectUpdateBlock block = [&]() -> ObjectUpdateBlock {
        switch (kind) {
        case static_cast<std::uint8_t>(BlockKind::create): return readCreate(reader);
        case static_cast<std::uint8_t>(BlockKind::update): return readUpdate(reader);
        case static_cast<std::uint8_t>(BlockKind::delete_): return readDelete(reader);
        default: throw BinlogError::invalidBlockKind(kind);
        }
    }();
    expectEnd(reader);
    return block;
}

} // namespace zuno
