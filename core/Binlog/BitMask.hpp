#pragma once
#include <array>
#include <cstdint>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The set of field ids a payload carries: field f is bit (f mod 8) of byte (f div 8).
// Bytes beyond the highest set bit are kept as they are; masks compare byte for byte,
// so 01 and 01 00 are different masks. Masks of up to 128 fields are held inline, so decoding
// a block allocates nothing for its mask.
class BitMask {
public:
    BitMask() = default;
    // (maxFieldID div 8) + 1 zero bytes.
    explicit BitMask(std::uint16_t maxFieldID) { resize(static_cast<std::size_t>(maxFieldID / 8) + 1); }
    // Mask bytes as read from a block or from storage, unchecked.
    explicit BitMask(ByteView bytes) { assign(bytes); }
    explicit BitMask(const Bytes& bytes) : BitMask(ByteView(bytes)) {}

    // Sets the field's bit, growing the mask when the byte is missing.
    void set(std::uint16_t field);
    // Clears the field's bit if its byte exists; never changes the length.
    void clear(std::uint16_t field);
    bool has(std::uint16_t field) const noexcept {
        const std::size_t i = field / 8;
        return i < size_ && (begin()[i] & (1u << (field % 8))) != 0;
    }

    ByteView bytes() const noexcept { return ByteView(begin(), size_); }
    Bytes toBytes() const { return Bytes(begin(), begin() + size_); }
    std::size_t size() const noexcept { return size_; }

    bool operator==(const BitMask& other) const noexcept;

private:
    static constexpr std::size_t inlineBytes = 16;

    const std::uint8_t* begin() const noexcept { return size_ <= inlineBytes ? inline_.data() : heap_.data(); }
    std::uint8_t* begin() noexcept { return size_ <= inlineBytes ? inline_.data() : heap_.data(); }
    void assign(ByteView bytes);
    // New bytes are zero.
    void resize(std::size_t n);

    std::size_t size_ = 0;
    std::array<std::uint8_t, inlineBytes> inline_{};
    Bytes heap_; // the bytes when there are more than fit inline
};

} // namespace zuno
