#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace zuno {

// Value type of an object field. `bool` is a C++ keyword, hence the trailing underscore;
// its text form is still "bool".
enum class FieldType : std::uint8_t { int64, int32, string, bytes, bool_ };

// Server codes 1 to 5; any other code throws BinlogError::unexpectedEOF.
FieldType fieldTypeFromServerCode(std::uint8_t code);
std::uint8_t fieldTypeServerCode(FieldType type) noexcept;

// "int64", "int32", "string", "bytes", "bool".
std::string_view fieldTypeText(FieldType type) noexcept;
std::optional<FieldType> fieldTypeFromText(std::string_view text) noexcept;

} // namespace zuno
