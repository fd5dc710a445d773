#include "core/Binlog/BitMask.hpp"

namespace zuno {

void BitMask::set(std::uint16_t field) {
    const std::size_t i = field / 8;
    if (i >= data.size()) data.resize(i + 1, 0);
    data[i] = static_cast<std::uint8_t>(data[i] | (1u << (field % 8)));
}

void BitMask::clear(std::uint16_t field) {
    const std::size_t i = field / 8;
    if (i < data.size()) data[i] = static_cast<std::uint8_t>(data[i] & ~(1u << (field % 8)));
}

} // namespace zuno
