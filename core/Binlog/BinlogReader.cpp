/*
 * Decodes varints, byte strings, text and little-endian integers, moving offset_ forward past what
 * it reads. A varint that is cut short or too long throws BinlogError::unexpectedEOF after its
 * examined bytes are consumed.
 */
#include "core/Binlog/BinlogReader.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno {

void BinlogReader::throwEOF() { throw BinlogError::unexpectedEOF(); }

std::uint64_t BinlogReader::readLongUVarint() {
    const std::uint8_t* p = bytes_.data() + offset_;
    const std::size_t available = bytes_.size() - offset_;
    // The cap of ten bytes also keeps the shift at 63 or below, within the width of result.
    const std::size_t limit = available < 10 ? available : 10;
    std::uint64_t result = 0;
    unsigned shift = 0;
    for (std::size_t index = 0; index < limit; ++index) {
        const std::uint8_t b = p[index];
        if (b < 0x80) {
            // The tenth byte may carry only the top bit of a 64-bit value.
            if (index == 9 && b > 1) {
                offset_ += 10;
                throwEOF();
            }
            offset_ += index + 1;
            // For 0xAC 0x02 the first byte leaves 0x2C and the second adds 2 << 7, giving 300.
            return result | (static_cast<std::uint64_t>(b) << shift);
        }
        result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        shift += 7;
    }
    // Ten continuation bytes, or the input ended inside the varint: all of it is consumed.
    offset_ += limit;
    throwEOF();
}

Bytes BinlogReader::readBytes() {
    const ByteView v = readBytesView();
    return Bytes(v.begin(), v.end());
}

std::string BinlogReader::readString() { return decodeUtf8Lenient(readBytesView()); }

std::uint16_t BinlogReader::readLittleEndianUInt16() {
    // Two statements fix the read order, which a single expression would leave unspecified: 0x34
    // 0x12 gives 0x1234.
    const std::uint16_t lo = readByte();
    const std::uint16_t hi = readByte();
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::int32_t BinlogReader::readLittleEndianInt32() {
    // Assembled unsigned so that the top byte can fill the sign bit: FE FF FF FF gives -2.
    std::uint32_t pattern = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        pattern |= static_cast<std::uint32_t>(readByte()) << shift;
    }
    return static_cast<std::int32_t>(pattern);
}

} // namespace zuno
