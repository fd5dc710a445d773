/*
 * Moves mask bytes between the inline array and the heap vector and edits single bits through
 * begin(), which picks the storage by size_, so size_ must change only after the bytes are in
 * their new place.
 */
#include "core/Binlog/BitMask.hpp"

#include <algorithm>

namespace zuno {

void BitMask::assign(ByteView bytes) {
    if (bytes.size() <= inlineBytes) {
        std::copy(bytes.begin(), bytes.end(), inline_.begin());
        heap_.clear();
    } else {
        heap_.assign(bytes.begin(), bytes.end());
    }
    size_ = bytes.size();
}

void BitMask::resize(std::size_t n) {
    if (n <= size_) return;
    if (n > inlineBytes) {
        // Crossing the limit, say from 16 to 17 bytes, first copies the inline bytes over; a mask
        // already on the heap just grows.
        if (size_ <= inlineBytes) heap_.assign(inline_.begin(), inline_.begin() + size_);
        heap_.resize(n, 0);
    } else {
        std::fill(inline_.begin() + size_, inline_.begin() + n, 0);
    }
    size_ = n;
}

void BitMask::set(std::uint16_t field) {
    const std::size_t i = field / 8;
    if (i >= size_) resize(i + 1);
    begin()[i] = static_cast<std::uint8_t>(begin()[i] | (1u << (field % 8)));
}

void BitMask::clear(std::uint16_t field) {
    const std::size_t i = field / 8;
    if (i < size_) begin()[i] = static_cast<std::uint8_t>(begin()[i] & ~(1u << (field % 8)));
}

bool BitMask::operator==(const BitMask& other) const noexcept {
    const ByteView a = bytes();
    const ByteView b = other.bytes();
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace zuno
