#include "core/Binlog/ObjectUpdateBatch.hpp"

#include <algorithm>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogReader.hpp"

namespace zuno {

namespace {
// Smallest block on the wire: length byte, kind byte, one-byte objectID and typeID.
constexpr std::size_t kMinBlockBytes = 4;
} // namespace

void ObjectUpdateBatch::encodeTo(Bytes& out) const {
    BinlogCodec::appendUVarint(out, blocks.size());
    Bytes scratch;
    for (const auto& block : blocks) {
        scratch.clear();
        block.encodeTo(scratch);
        BinlogCodec::appendBytes(out, scratch);
    }
}

Bytes ObjectUpdateBatch::encode() const {
    Bytes out;
    encodeTo(out);
    return out;
}

ObjectUpdateBatch ObjectUpdateBatch::decode(ByteView bytes) {
    BinlogReader reader(bytes);
    const std::uint64_t count = reader.readUVarint();
    if (count > static_cast<std::uint64_t>(INT64_MAX)) throw BinlogError::unexpectedEOF();
    ObjectUpdateBatch batch;
    // Never trust the count for memory: reserve only what the remaining bytes could hold.
    batch.blocks.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, reader.remaining() / kMinBlockBytes)));
    for (std::uint64_t i = 0; i < count; ++i) {
        batch.blocks.push_back(ObjectUpdateBlock::decode(reader.readBytesView()));
    }
    if (!reader.isAtEnd()) throw BinlogError::unexpectedEOF();
    return batch;
}

} // namespace zuno
