#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Bytes.hpp"

namespace zuno::bench {

// The baseline every decoder benchmark is measured against: a bare LEB128 scan of the same
// bytes, with no checks beyond the end of input.
inline std::uint64_t bareVarintScan(ByteView bytes) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        std::uint64_t v = 0;
        unsigned shift = 0;
        std::uint8_t b;
        do {
            b = bytes[i++];
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            shift += 7;
        } while ((b & 0x80) && i < n && shift < 64);
        sum += v;
    }
    return sum;
}

} // namespace zuno::bench
