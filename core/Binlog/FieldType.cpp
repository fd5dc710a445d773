/*
 * Maps field types to server codes and to text and back; an unknown code throws, while an unknown
 * text gives nullopt.
 */
#include "core/Binlog/FieldType.hpp"

#include "core/Binlog/BinlogError.hpp"

namespace zuno {

FieldType fieldTypeFromServerCode(std::uint8_t code) {
    switch (code) {
    case 1: return FieldType::int64;
    case 2: return FieldType::int32;
    case 3: return FieldType::string;
    case 4: return FieldType::bytes;
    case 5: return FieldType::bool_;
    default: throw BinlogError::unexpectedEOF();
    }
}

// Works because the enumerators stand in the order of the server codes: string is enumerator 2 and
// has code 3. Reordering them would break the match with the switch above.
std::uint8_t fieldTypeServerCode(FieldType type) noexcept { return static_cast<std::uint8_t>(type) + 1; }

std::string_view fieldTypeText(FieldType type) noexcept {
    switch (type) {
    case FieldType::int64: return "int64";
    case FieldType::int32: return "int32";
    case FieldType::string: return "string";
    case FieldType::bytes: return "bytes";
    case FieldType::bool_: return "bool";
    }
    return "";
}

std::optional<FieldType> fieldTypeFromText(std::string_view text) noexcept {
    // A new type must be added to this list too, or its text is not recognised.
    for (auto t : {FieldType::int64, FieldType::int32, FieldType::string, FieldType::bytes, FieldType::bool_}) {
        if (fieldTypeText(t) == text) return t;
    }
    return std::nullopt;
}

} // namespace zuno
