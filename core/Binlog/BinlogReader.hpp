#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Binlog/BinlogCodec.hpp"
#include "core/Binlog/BinlogError.hpp"
#include "platform/foundation/Bytes.hpp"

namespace zuno {

// A cursor that reads the scalar encodings back in order. Every failed read throws
// BinlogError::unexpectedEOF; bytes a failed read consumed stay consumed.
//
// The reader views the caller's bytes rather than copying them: the bytes must outlive the
// reader (constructing one from a temporary byte vector is refused at compile time).
// Copies of a reader share the bytes but keep independent offsets.
class BinlogReader {
public:
    explicit BinlogReader(ByteView bytes) noexcept : bytes_(bytes) {}
    explicit BinlogReader(const Bytes& bytes) noexcept : bytes_(bytes) {}
    explicit BinlogReader(Bytes&&) = delete;

    bool isAtEnd() const noexcept { return offset_ == bytes_.size(); }
    std::size_t offset() const noexcept { return offset_; }
    std::size_t remaining() const noexcept { return bytes_.size() - offset_; }

    // The common cases (a byte, a one-byte varint, a view) are inline: every decoder runs on them.
    std::uint8_t readByte() {
        if (offset_ >= bytes_.size()) [[unlikely]]
            throwEOF();
        return bytes_[offset_++];
    }
    std::uint64_t readUVarint() {
        if (offset_ < bytes_.size() && bytes_[offset_] < 0x80) [[likely]]
            return bytes_[offset_++];
        return readLongUVarint();
    }
    std::int64_t readVarint() {
        return BinlogCodec::unzigzag(readUVarint());
    }
    // A length-prefixed byte string, copied out.
    Bytes readBytes();
    // The same field as a view into the reader's bytes, for decoders that nest or copy selectively.
    ByteView readBytesView() {
        const std::uint64_t n = readUVarint();
        if (n > remaining()) [[unlikely]]
            throwEOF();
        const auto start = offset_;
        offset_ += static_cast<std::size_t>(n);
        return bytes_.subspan(start, static_cast<std::size_t>(n));
    }
    // A length-prefixed UTF-8 text; ill-formed sequences become U+FFFD.
    std::string readString();
    std::uint16_t readLittleEndianUInt16();
    std::int32_t readLittleEndianInt32();

private:
    [[noreturn]] static void throwEOF();
    std::uint64_t readLongUVarint();

    ByteView bytes_;
    std::size_t offset_ = 0;
};

} // namespace zuno
