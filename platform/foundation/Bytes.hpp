#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string stringOf(ByteView b) { return std::string(b.begin(), b.end()); }

// Lower-case hex, two digits a byte.
std::string toHex(ByteView b);
// Accepts upper and lower case, optional spaces between bytes; throws std::invalid_argument.
Bytes fromHex(std::string_view hex);

} // namespace zuno
