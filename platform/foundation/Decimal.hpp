#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace zuno {

// Whole numbers written by people and peers: at most one sign ("+" or "-"), then one or more
// ASCII digits and nothing else, within the signed 64-bit range.
std::optional<std::int64_t> parseSignedDecimal(std::string_view text);

// A port number in decimal digits only, 0 to 65535 (0 asks a listener for any free port).
std::optional<std::uint16_t> parsePortNumber(std::string_view text);

} // namespace zuno
