#include "core/Binlog/BinlogReader.hpp"

#include "core/Binlog/BinlogCodec.hpp"
#include "platform/foundation/Utf8.hpp"

namespace zuno {

std::uint8_t BinlogReader::readByte() {
    if (offset_ >= bytes_.size()) throw BinlogError::unexpectedEOF();
    return bytes_[offset_++];
}

std::uint64_t BinlogReader::readUVarint() {
    std::uint64_t result = 0;
    unsigned shift = 0;
    for (int index = 0; index < 10; ++index) {
        const std::uint8_t b = readByte();
        if (b < 0x80) {
            // The tenth byte may carry only the top bit of a 64-bit value.
            if (index == 9 && b > 1) throw BinlogError::unexpectedEOF();
            return result | (static_cast<std::uint64_t>(b) << shift);
        }
        result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        shift += 7;
    }
    throw BinlogError::unexpectedEOF();
}

std::int64_t BinlogReader::readVarint() { return BinlogCodec::unzigzag(readUVarint()); }

ByteView BinlogReader::readBytesView() {
    const std::uint64_t n = readUVarint();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) throw BinlogError::unexpectedEOF();
    if (n > remaining()) throw BinlogError::unexpectedEOF();
    const auto start = offset_;
    offset_ += static_cast<std::size_t>(n);
    return bytes_.subspan(start, static_cast<std::size_t>(n));
}

Bytes BinlogReader::readBytes() {
    const ByteView v = readBytesView();
    return Bytes(v.begin(), v.end());
}

std::string BinlogReader::readString() { return decodeUtf8Lenient(readBytesView()); }

std::uint16_t BinlogReader::readLittleEndianUInt16() {
    const std::uint16_t lo = readByte();
    const std::uint16_t hi = readByte();
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

std::int32_t BinlogReader::readLittleEndianInt32() {
    std::uint32_t pattern = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) {
        pattern |= static_cast<std::uint32_t>(readByte()) << shift;
    }
    return static_cast<std::int32_t>(pattern);
}

} // namespace zuno
