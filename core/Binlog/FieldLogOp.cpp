/*
 * Writes and reads a list of field log operations as a count followed by the operations. Encoding
 * appends to the caller's buffer, so a list can sit inside a larger message. Decoding runs a
 * BinlogReader over the bytes and accepts them only if the list fills them exactly.
 */
#include "core/Binlog/FieldLogOp.hpp"

#include <algorithm>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno {

namespace {
// LE16 field + op + 1-byte varint + two 1-byte lengths + LE32.
constexpr std::size_t kMinOpBytes = 10;
constexpr std::uint64_t kMaxCount = static_cast<std::uint64_t>(INT64_MAX);
} // namespace

std::optional<FieldLogOpKind> fieldLogOpKindFromRaw(std::uint8_t raw) {
    if (raw >= 1 && raw <= 6) return static_cast<FieldLogOpKind>(raw);
    return std::nullopt;
}

void FieldLogOp::encodeTo(Bytes& out, const std::vector<FieldLogOp>& ops) {
    BinlogCodec::appendUVarint(out, ops.size());
    for (const auto& o : ops) {
        out.push_back(static_cast<std::uint8_t>(o.field & 0xFF));
        out.push_back(static_cast<std::uint8_t>(o.field >> 8));
        out.push_back(static_cast<std::uint8_t>(o.op));
        BinlogCodec::appendVarint(out, o.int64);
        BinlogCodec::appendBytes(out, o.bytes);
        BinlogCodec::appendBytes(out, o.mapKey);
        // Going through uint32_t makes the shifts work on the two's complement bits: -1 is written
        // as FF FF FF FF and 258 as 02 01 00 00.
        const auto pos = static_cast<std::uint32_t>(o.indexPos);
        for (unsigned shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(pos >> shift));
    }
}

Bytes FieldLogOp::encode(const std::vector<FieldLogOp>& ops) {
    Bytes out;
    encodeTo(out, ops);
    return out;
}

std::vector<FieldLogOp> FieldLogOp::decode(ByteView bytes) {
    BinlogReader reader(bytes);
    const std::uint64_t count = reader.readUVarint();
    if (count > kMaxCount) throw BinlogError::unexpectedEOF();
    std::vector<FieldLogOp> ops;
    // Never trust the count for memory: reserve only what the remaining bytes could hold.
    ops.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.remaining() / kMinOpBytes)));
    // A count larger than the data is caught by the reads, which throw once the bytes run out:
    // with 50 bytes left, a count of 1000 reserves room for 5 and fails inside the loop.
    for (std::uint64_t i = 0; i < count; ++i) {
        FieldLogOp o;
        o.field = reader.readLittleEndianUInt16();
        o.op = fieldLogOpKindFromRaw(reader.readByte()).value_or(FieldLogOpKind::set);
        o.int64 = reader.readVarint();
        o.bytes = reader.readBytes();
        o.mapKey = reader.readBytes();
        o.indexPos = reader.readLittleEndianInt32();
        ops.push_back(std::move(o));
    }
    if (!reader.isAtEnd()) throw BinlogError::unexpectedEOF();
    return ops;
}

} // namespace zuno
