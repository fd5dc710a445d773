/*
 * Writes and reads an update batch together with its stream address and position, rejecting input
 * that isn't exactly one envelope.
 */
#include "core/Binlog/ObjectUpdateEnvelope.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno {

Bytes ObjectUpdateEnvelope::encode() const {
    Bytes out;
    BinlogCodec::appendUVarint(out, domainID);
    BinlogCodec::appendVarint(out, streamID);
    BinlogCodec::appendUVarint(out, position);
    // The batch goes to its own buffer first, because its length must precede it.
    Bytes body;
    batch.encodeTo(body);
    BinlogCodec::appendBytes(out, body);
    return out;
}

ObjectUpdateEnvelope ObjectUpdateEnvelope::decode(ByteView bytes) {
    BinlogReader reader(bytes);
    const std::uint64_t domain = reader.readUVarint();
    // Checked before narrowing: a domain of 2^32 would otherwise be cut to 0 and pass for another
    // domain.
    if (domain > UINT32_MAX) throw BinlogError::unexpectedEOF();
    ObjectUpdateEnvelope envelope;
    envelope.domainID = static_cast<std::uint32_t>(domain);
    envelope.streamID = reader.readVarint();
    envelope.position = reader.readUVarint();
    envelope.batch = ObjectUpdateBatch::decode(reader.readBytesView());
    // The batch decoder checks the end of its own slice; this checks the bytes after that slice.
    if (!reader.isAtEnd()) throw BinlogError::unexpectedEOF();
    return envelope;
}

} // namespace zuno
