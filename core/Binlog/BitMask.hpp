#pragma once
#include <cstdint>

#include "platform/foundation/Bytes.hpp"

namespace zuno {

// The set of field ids a payload carries: field f is bit (f mod 8) of byte (f div 8).
// Bytes beyond the highest set bit are kept as they are; masks compare byte for byte,
// so 01 and 01 00 are different masks.
struct BitMask {
    Bytes data;

    BitMask() = default;
    // (maxFieldID div 8) + 1 zero bytes.
    explicit BitMask(std::uint16_t maxFieldID) : data(static_cast<std::size_t>(maxFieldID / 8) + 1, 0) {}
    // Mask bytes as read from a block or from storage, unchecked.
    explicit BitMask(Bytes bytes) : data(std::move(bytes)) {}
    explicit BitMask(ByteView bytes) : data(bytes.begin(), bytes.end()) {}

    // Sets the field's bit, growing data when the byte is missing.
    void set(std::uint16_t field);
    // Clears the field's bit if its byte exists; never changes the length.
    void clear(std::uint16_t field);
    bool has(std::uint16_t field) const noexcept {
        const std::size_t i = field / 8;
        return i < data.size() && (data[i] & (1u << (field % 8))) != 0;
    }

    bool operator==(const BitMask&) const = default;
};

} // namespace zuno
